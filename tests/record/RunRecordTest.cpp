// Tests of the run record without a window: its entries, the table it is copied and exported
// as, read back by an independent CSV reader, and the writing of the file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "record/RecordColumns.h"
#include "record/RecordFile.h"
#include "record/RecordTable.h"
#include "record/RunRecord.h"
#include "support/CsvReadBack.h"

namespace luckycode {
namespace {

using testing::CsvRows;
using testing::ReadBackWithPython;

// Builds run records in memory and checks them from outside: entries completed late, tables parsed
// back, the guard on formula-like cells, file writing with its failure reasons, and the suggested
// file name. The table tests share one path: fill a RunRecord, render it, store the bytes with
// WriteFile, parse them with ReadBackWithPython and compare with the cells RecordCells gives.
// Since the parser is not the project's own, a quoting mistake cannot cancel itself out. The
// tables carry whole seconds, so this time has no milliseconds.
const QDateTime kTime(QDate(2026, 12, 16), QTime(9, 5, 7));

// Returns an empty path when the file cannot be opened or takes fewer bytes than given, so callers
// test the path. The QFile is closed on return, which flushes the bytes before another process
// reads them.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

TEST(RunRecordTest, EntriesKeepTheirOrderAndADrawCompletesItsCode) {
    RunRecord record;
    const size_t first = record.AddCode("A7K2QX", "兑换成功", kTime);
    const size_t second = record.AddCode("B3M9TZ", "操作频繁", kTime);
    record.AddManualDraw("幸运徽章", kTime);
    // The first code's draw answers after a second code and a manual draw came in between.
    record.SetPrize(first, "限定皮肤");
    // No entry has index 99: the call must change nothing and add nothing, so the count below
    // stays 3.
    record.SetPrize(99, "nowhere");
    ASSERT_EQ(record.Entries().size(), 3u);
    EXPECT_EQ(second, 1u);
    const auto& entries = record.Entries();
    EXPECT_EQ(entries[0].code, "A7K2QX");
    EXPECT_EQ(entries[0].prize, "限定皮肤");
    EXPECT_EQ(entries[1].code, "B3M9TZ");
    EXPECT_EQ(entries[1].message, "操作频繁");
    // Still empty, which shows that the prize went to the entry named by its index and not to the
    // latest one.
    EXPECT_EQ(entries[1].prize, "");
    EXPECT_EQ(entries[2].code, "");
    EXPECT_EQ(entries[2].message, "");
    EXPECT_EQ(entries[2].prize, "幸运徽章");
}

// The name doubles as test data: it labels the row and is also stored as the entry's prize.
struct CellRow {
    const char* name;
    QString code;
    QString message;
};

// Messages a service may send, each through both tables and an independent reader.
const CellRow kAwkwardCells[] = {
    {"plain", "A7K2QX", "兑换成功，您获得了一次抽奖机会"},
    {"comma", "B3M9TZ", "ok, then"},
    {"double quotes", "C8P4WN", "say \"hi\" \""},
    {"line feed", "D2R6YH", "first\nsecond"},
    {"CR LF", "E5T1VL", "first\r\nsecond"},
    {"tab inside a code", "F9\tW3", "tab\there"},
    {"blanks kept", " G4X8 ", "  padded  "},
    {"empty", "", ""},
    {"everything", "H6,Z2", "a,\"b\"\n\tc"},
};

TEST(RunRecordTest, TablesReadBackByPythonsCsvModuleGiveTheSameCells) {
    RunRecord record;
    // The awkward message goes in twice, as message and as account. The account is the last
    // column, so line breaks and quotes are also tried right before the row's end. No cell here
    // starts with a character that gets an apostrophe, so the plain cells are what must come back.
    for (const CellRow& row : kAwkwardCells)
        record.SetPrize(record.AddCode(row.code, row.message, kTime, row.message), row.name);
    // Each entry's cells as its columns give them: what a reader must get back.
    CsvRows expected = {RecordHeader()};
    for (const RunRecordEntry& entry : record.Entries())
        expected.push_back(RecordCells(entry, TimeCells::Seconds));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QByteArray bytes;
        QChar delimiter;
    } formats[] = {
        {"csv", RecordCsv(record), u','},
        {"tab-separated", RecordTabText(record).toUtf8(), u'\t'},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = WriteFile(dir, format.name, format.bytes);
        ASSERT_FALSE(path.isEmpty());
        // The CSV begins with a byte order mark and the tab text does not, yet the first header
        // cell must come back the same from both.
        const std::optional<CsvRows> rows = ReadBackWithPython(path, format.delimiter);
        ASSERT_TRUE(rows.has_value()) << "python3 could not read the file back";
        // Checked before the loop indexes into the rows. A line feed inside a cell that was not
        // quoted would show up here as an extra row.
        ASSERT_EQ(rows->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ((*rows)[i], expected[i]) << "row " << i;
    }
}

TEST(RunRecordTest, CellsThatStartLikeAFormulaAreWrittenAsText) {
    const struct {
        const char* name;
        QString message;
        QString cell;  // as a CSV reader gives it back
    } rows[] = {
        {"equals", "=HYPERLINK(\"http://x.invalid/\",\"a\")",
         "'=HYPERLINK(\"http://x.invalid/\",\"a\")"},
        {"plus", "+1", "'+1"},
        {"minus", "-1+2", "'-1+2"},
        {"at", "@SUM(A1)", "'@SUM(A1)"},
        {"tab", "\t=1", "'\t=1"},
        {"inside is fine", "a=1", "a=1"},
        // The guard itself is guarded, so the tool reads back exactly what it wrote.
        {"an apostrophe", "'=1", "''=1"},
    };
    RunRecord record;
    // Found by its header, so the test does not depend on where the message column stands.
    const size_t messageColumn = *RecordColumnNamed(QStringLiteral("提示信息"));
    CsvRows expected = {RecordHeader()};
    for (const auto& row : rows) {
        const size_t entry = record.AddCode("A7K2QX", row.message, kTime);
        expected.push_back(RecordCells(record.Entries()[entry], TimeCells::Seconds));
        // The message is the one cell replaced by its guarded form; the rest stay as RecordCells
        // gives them. For example +1 is expected as '+1 and '=1 as ''=1, so taking one apostrophe
        // off gives the message back in both cases, while a=1 is unchanged.
        expected.back()[qsizetype(messageColumn)] = row.cell;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = WriteFile(dir, "csv", RecordCsv(record));
    const std::optional<CsvRows> readBack = ReadBackWithPython(path, u',');
    ASSERT_TRUE(readBack.has_value()) << "python3 could not read the file back";
    EXPECT_EQ(*readBack, expected);
    // The record itself keeps the message exactly as the notice box shows it.
    EXPECT_EQ(record.Entries()[0].message, rows[0].message);
}

TEST(RunRecordTest, WritingReplacesAFileWholeOrFailsWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunRecord record;
    record.AddCode("A7K2QX", "ok", kTime);

    // The old file is 4096 bytes, far longer than the one-entry CSV. Writing over its start
    // without replacing the rest would leave a tail of x that the comparison below catches.
    const QString path = WriteFile(dir, "record.csv", QByteArray(4096, 'x'));
    ASSERT_FALSE(path.isEmpty());
    QString reason;
    ASSERT_TRUE(WriteWholeFile(RecordCsv(record), path, &reason)) << reason.toStdString();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), RecordCsv(record));

    // The reason says why in Chinese, then the system's own text in brackets.
    const struct {
        const char* name;
        QString path;
        QString reason;
    } unwritable[] = {
        {"a folder that does not exist", dir.filePath("missing/record.csv"),
         QStringLiteral("文件夹不存在（")},
        {"a folder", dir.path(), QStringLiteral("这是一个文件夹（")},
    };
    for (const auto& target : unwritable) {
        SCOPED_TRACE(target.name);
        QString why;
        EXPECT_FALSE(WriteWholeFile(RecordCsv(record), target.path, &why));
        EXPECT_TRUE(why.startsWith(target.reason)) << why.toStdString();
        EXPECT_TRUE(why.endsWith(QStringLiteral("）"))) << why.toStdString();
        // Demands text between the brackets. The expected start already includes the opening
        // bracket and the 1 stands for the closing one, so a reason of 8 characters needs a total
        // of at least 10.
        EXPECT_GT(why.size(), target.reason.size() + 1) << why.toStdString();
    }
    // A failed write must not create the missing folder or leave a file in it.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/record.csv")));
}

TEST(RunRecordTest, WriteFailureReasonsAreChineseWithTheSystemsTextAfter) {
    // Some error numbers share a reason: EACCES with EPERM, ENOSPC with EDQUOT, ENOENT with
    // ENOTDIR. EIO stands for the numbers without a reason of their own.
    const struct {
        const char* name;
        int errorNumber;
        QString reason;
    } rows[] = {
        {"read-only disk", EROFS, QStringLiteral("磁盘是只读的")},
        {"no permission", EACCES, QStringLiteral("没有写入这个位置的权限")},
        {"not permitted", EPERM, QStringLiteral("没有写入这个位置的权限")},
        {"disk full", ENOSPC, QStringLiteral("磁盘空间不足")},
        {"quota used up", EDQUOT, QStringLiteral("磁盘空间不足")},
        {"folder missing", ENOENT, QStringLiteral("文件夹不存在")},
        {"a file in the folder's place", ENOTDIR, QStringLiteral("文件夹不存在")},
        {"anything else", EIO, QStringLiteral("写入失败")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Asked of the system at run time, because the wording of strerror differs between
        // platforms and locales.
        const QString system = QString::fromLocal8Bit(std::strerror(row.errorNumber));
        EXPECT_EQ(WriteFailureReason(row.errorNumber, system),
                  row.reason + QStringLiteral("（") + system + QStringLiteral("）"));
        // Without system text the brackets go too, rather than staying as an empty pair.
        EXPECT_EQ(WriteFailureReason(row.errorNumber, QString()), row.reason);
    }
}

TEST(RunRecordTest, SuggestedFileNameCarriesTheDate) {
    EXPECT_EQ(RecordFileName(QDate(2026, 12, 16), *RecordFormatOf("csv")),
              "兑换记录-2026-12-16.csv");
    // One-digit months and days are padded, 5 January giving 01-05, so names sort by date.
    EXPECT_EQ(RecordFileName(QDate(2027, 1, 5), *RecordFormatOf("csv")), "兑换记录-2027-01-05.csv");
}

}  // namespace
}  // namespace luckycode
