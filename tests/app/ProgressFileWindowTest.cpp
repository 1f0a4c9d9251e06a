// The progress file through the real window against promo-sim: what a run writes, a resume in a
// new window as after the tool died, files refused, and a file that stops being writable.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <set>

#include "record/ProgressFile.h"
#include "record/RecordFile.h"
#include "record/RecordTable.h"
#include "support/FileSizeLimit.h"
#include "support/ProgressFileWindowFixture.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using E = ProgressEvent;
using testing::Code;

using ProgressFileWindowTest = testing::ProgressFileWindowFixture;

// Every code's list row, its request before it went and its result and prize are in the file,
// those of a run before the file was chosen among them; a new window resumes to the same record.
TEST_F(ProgressFileWindowTest, ARunWrittenAsItGoesResumesToTheSameRecordInANewWindow) {
    RunWithDraws({Code(0)});
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    EXPECT_TRUE(NoticeHas(QStringLiteral("进度保存到")));
    RunWithDraws({Code(1), Code(2)});

    const std::map<QString, std::vector<E>> events = EventsPerCode();
    // What the window held when the file was chosen: the code's result and its prize.
    EXPECT_EQ(events.at(QString::fromStdString(Code(0))), (std::vector<E>{E::Answered, E::Draw}));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events.at(QString::fromStdString(Code(i))),
                  (std::vector<E>{E::Listed, E::Sending, E::Answered, E::Draw}));
    }
    const std::map<QString, RunRecordEntry> before = LatestEntries();
    // Results and prizes name the account they went to.
    for (const ProgressRow& row : Read().rows) {
        if (row.event == E::Answered || row.event == E::Draw) {
            EXPECT_EQ(row.entry.account, before.at(row.entry.code).account)
                << row.entry.code.toStdString();
        }
    }
    EXPECT_FALSE(before.at(QString::fromStdString(Code(1))).account.isEmpty());

    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", path));
    const std::map<QString, RunRecordEntry> after = LatestEntries();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [code, entry] : before) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(after.at(code).outcome, entry.outcome);
        EXPECT_EQ(after.at(code).message, entry.message);
        EXPECT_EQ(after.at(code).prize, entry.prize);
        EXPECT_EQ(after.at(code).account, entry.account);
        EXPECT_EQ(after.at(code).time.toSecsSinceEpoch(), entry.time.toSecsSinceEpoch());
    }
    EXPECT_TRUE(window->Controls().CodeListText().empty());
    EXPECT_TRUE(NoticeHas(QStringLiteral("已完成 3 个码，还剩 0 个")));
}

// The tool died with B's request on its way and half a row written: the service had redeemed B
// already. Resumed, B is maybe redeemed, never refused, and C goes on.
TEST_F(ProgressFileWindowTest, ACodeOnItsWayWhenTheToolDiedIsMaybeRedeemedNeverRefused) {
    RunWithDraws({Code(0), Code(1)});  // the service redeems A and B; this window's memory goes
    const QString a = QString::fromStdString(Code(0));
    const QString b = QString::fromStdString(Code(1));
    const QString c = QString::fromStdString(Code(2));
    {
        ProgressFile file;
        QString reason;
        ASSERT_TRUE(file.Open(path, &reason));
        ProgressRow row;
        row.entry.time = QDateTime::currentDateTime();
        for (const QString& code : {a, b, c}) {
            row.event = E::Listed;
            row.entry.code = code;
            ASSERT_TRUE(file.Append(row));
        }
        row.entry.code = a;
        row.event = E::Sending;
        ASSERT_TRUE(file.Append(row));
        row.event = E::Answered;
        row.entry.message = QStringLiteral("兑换成功，您获得了一次抽奖机会");
        row.entry.outcome = QStringLiteral("兑换成功");
        ASSERT_TRUE(file.Append(row));
        row.event = E::Sending;
        row.entry = {row.entry.time, b, {}, {}, {}, false, {}};
        ASSERT_TRUE(file.Append(row));
    }
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::Append));
    cut.write("\xE5\x85\x91\xE6\x8D\xA2,2027");
    cut.close();

    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", path));
    EXPECT_EQ(GbkToQString(window->Controls().CodeListText()), b + QStringLiteral("\r\n") + c);
    EXPECT_TRUE(NoticeHas(QStringLiteral("已完成 1 个码，还剩 2 个")));
    EXPECT_TRUE(NoticeHas(QStringLiteral("最后一行没有写完")));
    EXPECT_TRUE(NoticeHas(QStringLiteral("其中 1 个码的请求在工具退出时还没有应答")));
    EXPECT_EQ(window->RecordOfRuns().EarlierRequestOf(Gbk(b.toUtf8().constData())),
              EarlierRequest::Unanswered);

    sim.ClearLog();
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes(), (std::vector<std::string>{Code(1), Code(2)}));
    const std::map<QString, RunRecordEntry> latest = LatestEntries();
    EXPECT_EQ(latest.at(a).outcome, QStringLiteral("兑换成功"));
    EXPECT_TRUE(latest.at(b).outcome.startsWith(QStringLiteral("可能已兑换")))
        << latest.at(b).outcome.toStdString();
    EXPECT_EQ(latest.at(c).outcome, QStringLiteral("兑换成功"));
    // The file took the resumed run's rows after the cut-away half row.
    const ProgressFileContents contents = Read();
    EXPECT_FALSE(contents.lastRowCutOff);
    // Listed again as the resumed run starts, then sent, answered and drawn for.
    const std::vector<E> events = EventsPerCode().at(c);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(std::vector<E>(events.end() - 4, events.end()),
              (std::vector<E>{E::Listed, E::Sending, E::Answered, E::Draw}));

    // Started once more: B is still owed, and still in doubt, though its request has an answer
    // in the file now. Its next "used" is no refusal either.
    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", path));
    EXPECT_EQ(GbkToQString(window->Controls().CodeListText()), b);
    sim.ClearLog();
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes(), (std::vector<std::string>{Code(1)}));
    EXPECT_TRUE(LatestEntries().at(b).outcome.startsWith(QStringLiteral("可能已兑换")))
        << LatestEntries().at(b).outcome.toStdString();
}

// A file that is not a progress file, and a resume while a run goes on, are refused with a box,
// and nothing changes: not the file, the record nor the code box.
TEST_F(ProgressFileWindowTest, WhatCannotBeResumedIsRefusedAndChangesNothing) {
    const QString exported = dir.filePath(QStringLiteral("export.csv"));
    // What the export writes: the record's CSV, here of a record with no entries yet.
    ASSERT_TRUE(WriteWholeFile(RecordCsv(window->Record()), exported, nullptr));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    window->Controls().SetCodeListText("A7K2QX");

    EXPECT_FALSE(ChooseFile("resumeProgressAction", exported));
    ASSERT_NE(FailureBox(), nullptr);
    EXPECT_TRUE(FailureBox()->text().contains(QStringLiteral("这不是本工具的进度文件")));
    FailureBox()->close();
    EXPECT_FALSE(ChooseFile("saveProgressAction", exported));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_EQ(window->Controls().CodeListText(), "A7K2QX");
    EXPECT_TRUE(window->Record().Entries().empty());

    // A run under way: the resume would change the list it runs.
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    window->Controls().SetCodeListText(Code(0) + "\r\n" + Code(1));
    Control<QLineEdit>("speedBox")->setText("300");
    bool resumed = true;
    QTimer::singleShot(100, [&] { resumed = ChooseFile("resumeProgressAction", path); });
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(window->Record().Entries().size(), 2u);
}

// The file stops taking rows mid-run (it may grow no further, as a full disk): the run stops
// before the next request, and every request the service got is in the file.
TEST_F(ProgressFileWindowTest, AFileThatStopsTakingRowsStopsTheRunBeforeTheNextRequest) {
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    testing::FileSizeLimit limit(QFileInfo(path).size() + 600);
    ASSERT_TRUE(limit.Set());
    std::vector<std::string> codes;
    for (int i = 0; i < 8; ++i) codes.push_back(Code(i));
    RunWithDraws(codes);
    limit.Lift();

    EXPECT_TRUE(NoticeHas(QStringLiteral("无法写入进度文件")));
    const std::vector<std::string> asked = AskedCodes();
    EXPECT_LT(asked.size(), codes.size());
    std::set<std::string> onDisk;
    for (const ProgressRow& row : Read().rows)
        if (row.event == E::Sending) onDisk.insert(row.entry.code.toStdString());
    for (const std::string& code : asked) EXPECT_TRUE(onDisk.count(code)) << code;
    // Nor does a manual draw go out.
    const size_t draws = Requests(testing::kDrawPath).size();
    QTest::mouseClick(Control<QPushButton>("manualDrawButton"), Qt::LeftButton);
    EXPECT_EQ(Requests(testing::kDrawPath).size(), draws);
}

}  // namespace
}  // namespace luckycode
