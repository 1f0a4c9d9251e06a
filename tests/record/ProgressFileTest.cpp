// Tests of the progress file: rows that read back as written, a last row cut off by a crash,
// files that are not progress files, and a file that cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "record/CsvText.h"
#include "record/ProgressFile.h"
#include "record/ProgressResume.h"
#include "record/RunRecord.h"
#include "support/FileSizeLimit.h"

namespace luckycode {
namespace {

ProgressRow Row(ProgressEvent event, const QString& code, const QString& message = {},
                const QString& outcome = {}) {
    ProgressRow row;
    row.event = event;
    row.entry.time = QDateTime(QDate(2027, 1, 2), QTime(9, 30, 15, 250));
    row.entry.code = code;
    row.entry.message = message;
    row.entry.outcome = outcome;
    row.entry.account = QStringLiteral("10001");
    return row;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(CsvTextTest, RowsReadBackAsWritten) {
    const std::vector<QStringList> rows = {
        {QStringLiteral("plain"), QStringLiteral("兑换成功")},
        {QStringLiteral("a, comma"), QStringLiteral("a \"quote\"")},
        {QStringLiteral("two\r\nlines"), QString()},
        {QStringLiteral("=1+1"), QStringLiteral("-5"), QStringLiteral("@x")},
        {QStringLiteral("'kept"), QStringLiteral("''=kept")},
        {QStringLiteral("'=1"), QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("'@x")},
    };
    QString text;
    for (const QStringList& row : rows) text += CsvRow(row, u',') + QStringLiteral("\r\n");
    const CsvRows read = ReadCsv(text);
    EXPECT_EQ(read.rows, rows);
    EXPECT_EQ(read.complete, text.size());
}

TEST(CsvTextTest, ARowWithoutItsEndOrInsideAQuoteIsLeftOut) {
    const struct {
        const char* name;
        QString text;
        size_t rows;
        qsizetype complete;
    } cases[] = {
        {"no line end", QStringLiteral("a,b\r\nc,d"), 1, 5},
        {"open quote", QStringLiteral("a,b\r\n\"c\r\nd"), 1, 5},
        {"bare LF ends a row", QStringLiteral("a,b\nc,d\n"), 2, 8},
        {"CR alone is no end", QStringLiteral("a,b\r"), 0, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const CsvRows read = ReadCsv(row.text);
        EXPECT_EQ(read.rows.size(), row.rows);
        EXPECT_EQ(read.complete, row.complete);
    }
}

class ProgressFileTest : public ::testing::Test {
protected:
    QString PathOf(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(ProgressFileTest, EveryRowReadsBackInOrderAfterReopening) {
    const QString path = PathOf("progress.csv");
    const std::vector<ProgressRow> rows = {
        Row(ProgressEvent::Listed, QStringLiteral("A7K2QX")),
        Row(ProgressEvent::Sending, QStringLiteral("A7K2QX")),
        Row(ProgressEvent::Answered, QStringLiteral("A7K2QX"), QStringLiteral("兑换成功，\"好\""),
            QStringLiteral("兑换成功")),
        Row(ProgressEvent::Draw, QStringLiteral("A7K2QX")),
        Row(ProgressEvent::MaybeArrived, QStringLiteral("B3M9PL"), {}, QStringLiteral("无应答")),
        Row(ProgressEvent::ManualDraw, {}),
    };
    QString reason;
    {
        ProgressFile file;
        ASSERT_TRUE(file.Open(path, &reason)) << reason.toStdString();
        for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(file.Append(rows[i]));
    }
    // A second session appends to the same file, below what the first wrote.
    ProgressFile again;
    ASSERT_TRUE(again.Open(path, &reason)) << reason.toStdString();
    for (size_t i = 3; i < rows.size(); ++i) EXPECT_TRUE(again.Append(rows[i]));

    EXPECT_TRUE(FileBytes(path).startsWith("\xEF\xBB\xBF"));
    ProgressFileContents contents;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    EXPECT_FALSE(contents.lastRowCutOff);
    ASSERT_EQ(contents.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(contents.rows[i].event, rows[i].event);
        EXPECT_EQ(contents.rows[i].entry.time, rows[i].entry.time);
        EXPECT_EQ(contents.rows[i].entry.code, rows[i].entry.code);
        EXPECT_EQ(contents.rows[i].entry.message, rows[i].entry.message);
        EXPECT_EQ(contents.rows[i].entry.outcome, rows[i].entry.outcome);
        EXPECT_EQ(contents.rows[i].entry.account, rows[i].entry.account);
    }
}

// A crash in the middle of a row leaves it cut off: it is left out, and reopening cuts it away
// so that the next row does not run on from it.
TEST_F(ProgressFileTest, ALastRowCutOffIsLeftOutAndCutAwayOnReopening) {
    const QString path = PathOf("crashed.csv");
    QString reason;
    {
        ProgressFile file;
        ASSERT_TRUE(file.Open(path, &reason));
        ASSERT_TRUE(file.Append(Row(ProgressEvent::Sending, QStringLiteral("A7K2QX"))));
    }
    const QByteArray whole = FileBytes(path);
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::Append));
    cut.write("\xE5\x85\x91\xE6,2027-01-02 09:30:16.000,\"B3M9");  // half a row, half a character
    cut.close();

    ProgressFileContents contents;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    EXPECT_TRUE(contents.lastRowCutOff);
    ASSERT_EQ(contents.rows.size(), 1u);
    EXPECT_EQ(contents.rows[0].entry.code, QStringLiteral("A7K2QX"));

    ProgressFile reopened;
    ASSERT_TRUE(reopened.Open(path, &reason)) << reason.toStdString();
    EXPECT_EQ(FileBytes(path), whole);
    ASSERT_TRUE(reopened.Append(Row(ProgressEvent::Sending, QStringLiteral("C4N8RS"))));
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason));
    EXPECT_FALSE(contents.lastRowCutOff);
    ASSERT_EQ(contents.rows.size(), 2u);
    EXPECT_EQ(contents.rows[1].entry.code, QStringLiteral("C4N8RS"));
}

// A file that is not one of this tool's is refused and left as it was.
TEST_F(ProgressFileTest, AFileThatIsNotAProgressFileIsRefusedUnchanged) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"the record's export", "\xEF\xBB\xBF时间,幸运码,提示信息,奖品,结果,帐号\r\n"},
        {"some text", "hello\r\nworld\r\n"},
        {"an unknown event",
         "\xEF\xBB\xBF事件,时间,幸运码,提示信息,奖品,结果,帐号\r\n"
         "转账,2027-01-02 09:30:15.250,A7K2QX,,,,\r\n"},
        {"a row too short", "\xEF\xBB\xBF事件,时间,幸运码,提示信息,奖品,结果,帐号\r\n发送,x\r\n"},
        {"binary", QByteArray("\x00\x01\x02\xFF", 4)},
        {"no code column", "\xEF\xBB\xBF事件,时间,结果\r\n"},
        {"a column twice", "\xEF\xBB\xBF事件,幸运码,结果,幸运码\r\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = PathOf("other.csv");
        WriteBytes(path, row.bytes);
        QString reason;
        ProgressFileContents contents;
        EXPECT_FALSE(ReadProgressFile(path, &contents, &reason));
        EXPECT_FALSE(reason.isEmpty());
        ProgressFile file;
        EXPECT_FALSE(file.Open(path, &reason));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(FileBytes(path), row.bytes);
    }
}

// A place the tool cannot open says so in Chinese, and so does a row the file will not take;
// after a failed row no later one is written.
TEST_F(ProgressFileTest, AFileThatCannotBeWrittenSaysWhy) {
    const struct {
        const char* name;
        QString path;
        QString reasonStart;
    } cases[] = {
        {"a folder", dir.path(), QStringLiteral("这是一个文件夹")},
        {"a missing folder", PathOf("no-such-folder/progress.csv"), QStringLiteral("文件夹不存在")},
        {"a device", QStringLiteral("/dev/null"), QStringLiteral("这不是本工具的进度文件")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QString reason;
        ProgressFile file;
        EXPECT_FALSE(file.Open(row.path, &reason));
        EXPECT_TRUE(reason.startsWith(row.reasonStart)) << reason.toStdString();
    }

    // The file may grow no further than a few rows: the next write fails with EFBIG, as a full
    // disk fails with ENOSPC.
    const QString path = PathOf("limited.csv");
    QString reason;
    ProgressFile file;
    ASSERT_TRUE(file.Open(path, &reason));
    testing::FileSizeLimit limit(QFileInfo(path).size() + 200);
    ASSERT_TRUE(limit.Set());
    int written = 0;
    while (written < 100 && file.Append(Row(ProgressEvent::Sending, QStringLiteral("A7K2QX"))))
        ++written;
    limit.Lift();
    EXPECT_LT(written, 100);
    EXPECT_TRUE(file.Failed());
    EXPECT_TRUE(file.Failure().startsWith(QStringLiteral("写入失败")))
        << file.Failure().toStdString();
    // The limit is gone, but a file that failed once writes nothing more.
    EXPECT_FALSE(file.Append(Row(ProgressEvent::Sending, QStringLiteral("B3M9PL"))));
    ProgressFileContents contents;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason));
    for (const ProgressRow& row : contents.rows)
        EXPECT_EQ(row.entry.code, QStringLiteral("A7K2QX"));
}

// A file kept as this tool wrote it before a file's header said its columns: it still resumes,
// and rows appended to it go on in its own columns.
TEST_F(ProgressFileTest, AFileOfAnEarlierLayoutResumesAndKeepsItsColumns) {
    const QString path = PathOf("earlier.csv");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(LUCKYCODE_RECORD_FIXTURES "/progress-2027-01.csv"), path));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray before = FileBytes(path);
    ProgressFileContents contents;
    QString reason;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    ASSERT_EQ(contents.rows.size(), 11u);
    EXPECT_EQ(contents.rows[4].entry.message, "兑换成功，\"好\"");
    EXPECT_EQ(contents.rows[4].entry.time, QDateTime(QDate(2027, 1, 2), QTime(9, 30, 16, 120)));

    RunRecord record;
    const ResumedProgress resumed = ReplayProgress(contents, record);
    EXPECT_EQ(resumed.done, 1);
    EXPECT_EQ(resumed.left, 2);
    EXPECT_EQ(resumed.unanswered, QStringList{"C8P4WN"});
    EXPECT_EQ(record.UnredeemedCodes(), (QStringList{"B3M9TZ", "C8P4WN"}));
    EXPECT_EQ(record.EarlierRequestOf("B3M9TZ"), EarlierRequest::Unanswered);
    ASSERT_GE(record.Entries().size(), 3u);
    EXPECT_EQ(record.Entries()[0].prize, "电脑");
    EXPECT_EQ(record.Entries()[0].account, "10001");
    EXPECT_EQ(record.Entries()[2].prize, "=1+1");

    ProgressFile file;
    ASSERT_TRUE(file.Open(path, &reason)) << reason.toStdString();
    ASSERT_TRUE(file.Append(Row(ProgressEvent::Sending, QStringLiteral("D2R6YH"))));
    EXPECT_EQ(FileBytes(path), before + "发送,2027-01-02 09:30:15.250,D2R6YH,,,,10001\r\n");
}

// The header names the columns a row holds: in another order, one left out, one this build does
// not know (a later build's), which reads as nothing and is written empty.
TEST_F(ProgressFileTest, TheHeaderSaysWhichColumnsARowHolds) {
    const QString path = PathOf("other-layout.csv");
    const QByteArray header = "\xEF\xBB\xBF事件,幸运码,以后的列,结果,时间\r\n";
    WriteBytes(path, header + "兑换,A7K2QX,7,兑换成功,2027-01-02 09:30:16.120\r\n");
    ProgressFileContents contents;
    QString reason;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    ASSERT_EQ(contents.rows.size(), 1u);
    const RunRecordEntry& read = contents.rows[0].entry;
    EXPECT_EQ(read.code, "A7K2QX");
    EXPECT_EQ(read.outcome, "兑换成功");
    EXPECT_EQ(read.time, QDateTime(QDate(2027, 1, 2), QTime(9, 30, 16, 120)));
    EXPECT_EQ(read.message, "");
    EXPECT_EQ(read.account, "");

    ProgressFile file;
    ASSERT_TRUE(file.Open(path, &reason)) << reason.toStdString();
    ProgressRow row = Row(ProgressEvent::Answered, QStringLiteral("B3M9TZ"), QStringLiteral("消息"),
                          QStringLiteral("已拒绝"));
    ASSERT_TRUE(file.Append(row));
    EXPECT_TRUE(FileBytes(path).endsWith("\r\n兑换,B3M9TZ,,已拒绝,2027-01-02 09:30:15.250\r\n"));
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    EXPECT_EQ(contents.rows.size(), 2u);
}

// A byte that is no UTF-8 in a whole row, then a row cut off: the cut is found on the bytes, so
// the whole rows stay and the next row starts on a line of its own.
TEST_F(ProgressFileTest, ABadByteBeforeACutOffRowLosesNothingWhole) {
    const QString path = PathOf("damaged.csv");
    QString reason;
    {
        ProgressFile file;
        ASSERT_TRUE(file.Open(path, &reason));
        ASSERT_TRUE(file.Append(Row(ProgressEvent::Answered, QStringLiteral("A7K2QX"),
                                    QStringLiteral("兑换成功"), QStringLiteral("兑换成功"))));
        ASSERT_TRUE(file.Append(Row(ProgressEvent::Sending, QStringLiteral("B3M9TZ"))));
    }
    QByteArray bytes = FileBytes(path);
    const qsizetype message = bytes.indexOf("\xE5\x85\x91\xE6\x8D\xA2\xE6\x88\x90");  // 兑换成
    ASSERT_GT(message, 0);
    bytes[message + 1] = '\xFF';
    WriteBytes(path, bytes + "\xE5\x8F\x91\xE9\x80\x81,2027-01-02 09:30:16.000,\"C8P4");

    ProgressFile reopened;
    ASSERT_TRUE(reopened.Open(path, &reason)) << reason.toStdString();
    EXPECT_EQ(FileBytes(path), bytes);
    ASSERT_TRUE(reopened.Append(Row(ProgressEvent::Sending, QStringLiteral("C8P4WN"))));
    ProgressFileContents contents;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    EXPECT_FALSE(contents.lastRowCutOff);
    ASSERT_EQ(contents.rows.size(), 3u);
    EXPECT_EQ(contents.rows[1].entry.code, "B3M9TZ");
    EXPECT_EQ(contents.rows[2].entry.code, "C8P4WN");
}

// A code sent again and again, each answer leaving it owed, and on its way when the file ends:
// one code unanswered, one entry for it.
TEST_F(ProgressFileTest, ACodeOnItsWayCountsOnceWhateverCameBefore) {
    ProgressFileContents contents;
    for (int i = 0; i < 3; ++i) {
        contents.rows.push_back(Row(ProgressEvent::Sending, QStringLiteral("A7K2QX")));
        contents.rows.push_back(Row(ProgressEvent::Answered, QStringLiteral("A7K2QX"), {},
                                    QStringLiteral("可能已兑换（之前的请求无应答）")));
    }
    contents.rows.push_back(Row(ProgressEvent::Sending, QStringLiteral("A7K2QX")));
    contents.rows.push_back(Row(ProgressEvent::Sending, QStringLiteral("B3M9TZ")));
    RunRecord record;
    const ResumedProgress resumed = ReplayProgress(contents, record);
    EXPECT_EQ(resumed.unanswered, (QStringList{"A7K2QX", "B3M9TZ"}));
    int waiting = 0;
    for (const RunRecordEntry& entry : record.Entries())
        waiting += entry.outcome.contains(QStringLiteral("工具退出时还在等待应答"));
    EXPECT_EQ(waiting, 2);
    // The same rows once more add nothing: the record holds them already.
    const size_t entries = record.Entries().size();
    ReplayProgress(contents, record);
    EXPECT_EQ(record.Entries().size(), entries);
}

}  // namespace
}  // namespace luckycode
