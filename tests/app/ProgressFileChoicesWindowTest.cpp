// The progress file under every choice and every disk, through the real window against
// promo-sim: a file chosen while a run goes on or a request is on its way, a disk that fills
// mid-row, a folder that goes away, one file in two windows, a list sent again, and resumes that
// find the record holding the file already.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <set>

#include "support/ProgressFileWindowFixture.h"
#include "support/SmallDisk.h"

namespace luckycode {
namespace {

using E = ProgressEvent;
using testing::Code;
using ProgressFileChoicesTest = testing::ProgressFileWindowFixture;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

Text ListOf(const std::vector<std::string>& codes) {
    Text list;
    for (const std::string& code : codes) list += (list.empty() ? "" : "\r\n") + code;
    return list;
}

// Runs `then` once, from the event loop, the first time the record holds `entries` entries.
void AtEntries(MainWindow& window, size_t entries, std::function<void()> then) {
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("noticeBox"));
    auto done = std::make_shared<bool>(false);
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [&window, entries, then, done] {
        if (*done || window.Record().Entries().size() != entries) return;
        *done = true;
        QTimer::singleShot(0, &window, then);
    });
}

// A file from another day holds a code of its own; chosen after the first of four answers, it
// gets the record so far and the codes not yet sent, so that a copy taken after the second
// answer (what a crash leaves) resumes to those two codes left.
TEST_F(ProgressFileChoicesTest, AnExistingFileChosenMidRunGetsWhatANewOneWould) {
    {
        ProgressFile earlier;
        QString reason;
        ASSERT_TRUE(earlier.Open(path, &reason)) << reason.toStdString();
        ProgressRow row;
        row.event = E::Answered;
        row.entry.time = QDateTime::currentDateTime().addDays(-1);
        row.entry.code = Q(Code(9));
        row.entry.outcome = QStringLiteral("兑换成功");
        ASSERT_TRUE(earlier.Append(row));
    }
    const QString crashed = dir.filePath(QStringLiteral("crashed.csv"));
    Control<QLineEdit>("speedBox")->setText("100");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(ListOf({Code(0), Code(1), Code(2), Code(3)}));
    bool chosen = false;
    AtEntries(*window, 1, [&] { chosen = ChooseFile("saveProgressAction", path); });
    AtEntries(*window, 2, [&] {
        ASSERT_TRUE(QFile::copy(path, crashed));
        window->RequestStop();
    });
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(NoticeHas(QStringLiteral("文件里原有 1 行，接在后面写入")));

    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", crashed));
    EXPECT_TRUE(NoticeHas(QStringLiteral("已完成 3 个码，还剩 2 个")))
        << GbkToQString(window->NoticeText()).toStdString();
    EXPECT_EQ(window->Controls().CodeListText(), ListOf({Code(2), Code(3)}));
}

// Chosen while a redemption is on its way, the file gets that request's row at once: a copy taken
// then resumes with the code's answer unseen, and the service's "used" later is no refusal.
TEST_F(ProgressFileChoicesTest, AFileChosenWhileARequestIsOnItsWayGetsItsRow) {
    promosim::Fault slow;
    slow.latencyMs = 800;
    sim.SetFault(promosim::Endpoint::Exchange, slow);
    Control<QLineEdit>("speedBox")->setText("0");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(ListOf({Code(0), Code(1)}));
    const QString crashed = dir.filePath(QStringLiteral("crashed.csv"));
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (chosen || Requests(testing::kExchangePath).empty()) return;
        chosen = ChooseFile("saveProgressAction", path);
        EXPECT_TRUE(QFile::copy(path, crashed));
        window->RequestStop();
    });
    poll.start(5);
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    poll.stop();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(EventsPerCode()[Q(Code(0))], (std::vector<E>{E::Listed, E::Sending, E::Answered}));

    sim.SetFault(promosim::Endpoint::Exchange, {});
    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", crashed));
    EXPECT_TRUE(NoticeHas(QStringLiteral("其中 1 个码的请求在工具退出时还没有应答")));
    Control<QLineEdit>("speedBox")->setText("0");
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_TRUE(LatestEntries().at(Q(Code(0))).outcome.startsWith(QStringLiteral("可能已兑换")))
        << LatestEntries().at(Q(Code(0))).outcome.toStdString();
}

// The disk fills in the middle of a row: the run stops, the file ends on its last whole row, and
// once there is space the same file chosen again goes on and resumes whole.
TEST_F(ProgressFileChoicesTest, ADiskThatFillsMidRowLeavesAFileThatGoesOnAndResumes) {
    testing::SmallDisk disk(64 * 1024);
    path = disk.FilePath(QStringLiteral("progress.csv"));
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    ASSERT_TRUE(disk.FillUp(path, 700));
    std::vector<std::string> codes;
    for (int i = 0; i < 40; ++i)
        codes.push_back(QStringLiteral("T%1").arg(i, 5, 10, QChar(u'0')).toStdString());
    Control<QLineEdit>("speedBox")->setText("0");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(ListOf(codes));
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_TRUE(NoticeHas(QStringLiteral("无法写入进度文件")));
    const size_t asked = AskedCodes().size();
    EXPECT_LT(asked, codes.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("\r\n")) << "the file ends on a whole row";
    file.close();

    disk.Free();
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    window->Controls().SetCodeListText(window->Controls().CodeListText());
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    ProgressFileContents contents;
    QString reason;
    ASSERT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
    EXPECT_FALSE(contents.lastRowCutOff);
    NewWindow();
    QFile::copy(path, dir.filePath(QStringLiteral("copy.csv")));
    ASSERT_TRUE(ChooseFile("resumeProgressAction", dir.filePath(QStringLiteral("copy.csv"))));
    EXPECT_FALSE(NoticeHas(QStringLiteral("无法读取")));
    EXPECT_TRUE(NoticeHas(QStringLiteral("从进度文件继续")));
}

// The folder of the file goes away mid-run: nothing is sent that could not be kept.
TEST_F(ProgressFileChoicesTest, AFileThatLeavesItsPathStopsTheRunBeforeTheNextRequest) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    path = dir.filePath(QStringLiteral("sub/progress.csv"));
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    Control<QLineEdit>("speedBox")->setText("50");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(ListOf({Code(0), Code(1), Code(2), Code(3), Code(4)}));
    AtEntries(*window, 2, [&] { QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively(); });
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes().size(), 2u);
    EXPECT_TRUE(NoticeHas(QStringLiteral("进度文件已不在原处")));
}

// A file in use by one window is refused by another, which changes nothing.
TEST_F(ProgressFileChoicesTest, OneFileIsUsedByOneWindowAtATime) {
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    auto otherShared = CreateSharedState();
    MainWindow other(http, hosts, *otherShared);
    other.findChild<QAction*>(QStringLiteral("saveProgressAction"))->trigger();
    auto* dialog = other.findChild<QFileDialog*>(QStringLiteral("saveProgressDialog"));
    ASSERT_NE(dialog, nullptr);
    emit dialog->fileSelected(path);
    delete dialog;
    auto* box = other.findChild<QMessageBox*>(QStringLiteral("progressFailedBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("正由另一个窗口使用")))
        << box->text().toStdString();
    // The first window writes on.
    RunWithDraws({Code(0)});
    EXPECT_EQ(EventsPerCode()[Q(Code(0))].back(), E::Draw);
}

// A list sent again inside a running one (the plain mode's second press): the service's "used"
// for a code this account redeemed a moment before is 此前已兑换, never 已拒绝, nothing is owed,
// and the file resumes to every code done; resumes of the same rows add nothing twice.
TEST_F(ProgressFileChoicesTest, AListSentAgainIsDoneByItsWholeHistory) {
    ASSERT_TRUE(ChooseFile("saveProgressAction", path));
    Control<QLineEdit>("speedBox")->setText("200");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    const std::vector<std::string> codes = {Code(0), Code(1), Code(2)};
    window->Controls().SetCodeListText(ListOf(codes));
    AtEntries(*window, 1,
              [&] { QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton); });
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    ASSERT_GT(window->Record().Entries().size(), codes.size()) << "the list went out again";
    for (const RunRecordEntry& entry : window->Record().Entries()) {
        SCOPED_TRACE(entry.code.toStdString());
        EXPECT_TRUE(entry.outcome == QStringLiteral("兑换成功") ||
                    entry.outcome == QStringLiteral("此前已兑换"))
            << entry.outcome.toStdString();
    }
    EXPECT_TRUE(window->Record().UnredeemedCodes().isEmpty());

    NewWindow();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", path));
    EXPECT_TRUE(NoticeHas(QStringLiteral("已完成 3 个码，还剩 0 个")));
    const size_t entries = window->Record().Entries().size();
    ASSERT_TRUE(ChooseFile("resumeProgressAction", path));
    EXPECT_TRUE(NoticeHas(QStringLiteral("没有要补上的")));
    const QString copy = dir.filePath(QStringLiteral("copy.csv"));
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(ChooseFile("resumeProgressAction", copy));
    EXPECT_EQ(window->Record().Entries().size(), entries);
}

}  // namespace
}  // namespace luckycode
