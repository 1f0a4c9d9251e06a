// The run record through the real window against promo-sim: the entries runs and draws leave,
// and the notice box's two record commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "app/NoticeEdit.h"
#include "http/CookieStore.h"
#include "record/RecordColumns.h"
#include "record/RecordTable.h"
#include "support/CsvReadBack.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::CsvRows;
using testing::ReadBackWithPython;

const QString kRedeemed = QStringLiteral("兑换成功，您获得了一次抽奖机会");
const QString kNoChances = QStringLiteral("您没有抽奖机会或者抽奖机会已经用完");

class RunRecordWindowTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // A session in the shared store, as a sign-in in the browser leaves it.
        skey = sim.CreateSession("tester");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        Control<QLineEdit>("speedBox")->setText("0");
        noticeBefore = window->NoticeText();
    }

    static QString Code(int i) { return QString::fromStdString(promosim::DemoCodes()[i]); }
    static Text Codes(std::initializer_list<int> indexes) {
        Text list;
        for (int i : indexes) list += (list.empty() ? "" : "\r\n") + promosim::DemoCodes()[i];
        return list;
    }
    void Click(const char* button) {
        QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton);
    }
    // The notice lines appended since the test began, as the box shows them.
    QStringList NewLines() {
        QStringList lines;
        for (const Text& line : NewNoticeLines(noticeBefore)) lines << GbkToQString(line);
        return lines;
    }
    // Runs `action` once, from the notice box's change that comes once the service has been
    // asked to redeem `codes` codes: as the answer to the last of them is shown.
    void AtAnswerTo(size_t codes, std::function<void()> action) {
        auto* box = Control<NoticeEdit>("noticeBox");
        auto done = std::make_shared<bool>(false);
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [=, this] {
            if (*done || AskedCodes().size() != codes) return;
            *done = true;
            action();
        });
    }
    const std::vector<RunRecordEntry>& Entries() const { return window->Record().Entries(); }
    static bool IsPrize(const QString& line) { return testing::IsPrizeName(line); }

    std::string skey;
    Text noticeBefore;
};

struct Expected {
    QString code;   // empty for a manual draw
    bool drew;      // a draw followed the code, or the entry is a manual draw
    QString shown;  // the code's message or the manual draw's prize; empty: a prize name
};

// Each entry holds the code and the very lines the box shows for it: the message is its own
// line, and its prize a line of the box.
void ExpectEntries(const std::vector<testing::RunOutcome>& entries, const QStringList& shown,
                   const std::vector<Expected>& expected,
                   const std::vector<RunRecordEntry>& record) {
    for (size_t i = 1; i < record.size(); ++i) {
        EXPECT_LE(record[i - 1].time, record[i].time) << "entry " << i;
    }
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const Expected& want = expected[i];
        const testing::RunOutcome& got = entries[i];
        EXPECT_EQ(got.code, want.code);
        if (want.code.isEmpty()) {
            EXPECT_EQ(got.message, QString());
            EXPECT_EQ(got.lines.value(0), got.prize) << "a manual draw's own line";
        } else {
            EXPECT_EQ(got.message, want.shown);
            EXPECT_EQ(got.lines.value(0), got.message) << "the code's own line";
        }
        if (!want.drew) {
            EXPECT_EQ(got.prize, QString());
        } else if (!want.code.isEmpty() || want.shown.isEmpty()) {
            EXPECT_TRUE(testing::IsPrizeName(got.prize)) << got.prize.toStdString();
        } else {
            EXPECT_EQ(got.prize, want.shown);
        }
        if (!got.prize.isEmpty()) {
            EXPECT_TRUE(shown.contains(got.prize)) << got.prize.toStdString();
        }
    }
}

TEST_F(RunRecordWindowTest, ARunRecordsEachCodeWithItsMessageAndItsDrawsPrize) {
    const struct {
        const char* name;
        bool draw;
    } rows[] = {{"drawing on", true}, {"drawing off", false}};
    int first = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(row.draw);
        window->Controls().SetCodeListText(Codes({first, first + 1, first + 2}));
        WatchNotices();
        sim.ClearLog();
        const size_t entriesBefore = Entries().size();
        const QDateTime started = QDateTime::currentDateTime();
        Click("exchangeButton");
        const QDateTime ended = QDateTime::currentDateTime();

        std::vector<Expected> expected;
        for (int i = 0; i < 3; ++i) expected.push_back({Code(first + i), row.draw, kRedeemed});
        ExpectEntries(Outcomes(), NewLines(), expected, Entries());
        for (size_t i = entriesBefore; i < Entries().size(); ++i) {
            EXPECT_GE(Entries()[i].time.addMSecs(1000), started);
            EXPECT_LE(Entries()[i].time, ended.addMSecs(1000));
        }
        // The service got each code once, and a draw after it only with drawing on.
        const std::vector<testing::CodeRequests> asked = testing::RequestsPerCode(sim.Log());
        ASSERT_EQ(asked.size(), 3u);
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(QString::fromStdString(asked[i].code), Code(first + int(i)));
            EXPECT_EQ(asked[i].exchanges.size(), 1u);
            EXPECT_EQ(asked[i].draws.size(), row.draw ? 1u : 0u);
        }
        first += 3;
    }
    // What the tool knows of the session stays out of what it would copy or export.
    const QByteArray csv = RecordCsv(window->Record());
    EXPECT_FALSE(csv.contains(skey.c_str()));
    EXPECT_FALSE(csv.contains(promosim::ExpectedGtk(skey).c_str()));
}

TEST_F(RunRecordWindowTest, AStoppedRunLeavesTheEntriesOfTheCodesItSent) {
    window->Controls().SetCodeListText(Codes({0, 1, 2, 3, 4}));
    sim.ClearLog();
    // Stop as the second code's message comes in: that code still draws, the third is not sent.
    AtAnswerTo(2, [this] { Click("stopButton"); });
    Click("exchangeButton");
    ExpectEntries(Outcomes(), NewLines(), {{Code(0), true, kRedeemed}, {Code(1), true, kRedeemed}},
                  Entries());
    EXPECT_EQ(AskedCodes(),
              (std::vector<std::string>{Code(0).toStdString(), Code(1).toStdString()}));
    EXPECT_EQ(Requests(testing::kDrawPath).size(), 2u);
}

TEST_F(RunRecordWindowTest, ARunNestedInADrawWaitKeepsEachPrizeWithItsCode) {
    window->Controls().SetCodeListText(Codes({0, 1}));
    sim.ClearLog();
    // Draws that take a while, so that the first run's first draw is still waiting for its
    // answer when the second run starts.
    promosim::Fault slowDraws;
    slowDraws.latencyMs = 300;
    sim.SetFault(promosim::Endpoint::Draw, slowDraws);
    AtAnswerTo(1, [this] {
        QMetaObject::invokeMethod(
            window.get(),
            [this] {
                window->Controls().SetCodeListText(Codes({2, 3}));
                Click("exchangeButton");
            },
            Qt::QueuedConnection);
    });
    Click("exchangeButton");
    // Code 0's entry, the inner run's two codes, then code 1: code 0's prize, answered after the
    // inner run, still goes to code 0's entry.
    const std::vector<testing::RunOutcome> entries = Outcomes();
    ExpectEntries(entries, NewLines(),
                  {{Code(0), true, kRedeemed},
                   {Code(2), true, kRedeemed},
                   {Code(3), true, kRedeemed},
                   {Code(1), true, kRedeemed}},
                  Entries());
    EXPECT_EQ(Requests(testing::kDrawPath).size(), 4u);
    // Every prize the box shows is some entry's, each once.
    QStringList prizes;
    for (const QString& line : NewLines())
        if (IsPrize(line)) prizes << line;
    QStringList recorded;
    for (const testing::RunOutcome& entry : entries) recorded << entry.prize;
    prizes.sort();
    recorded.sort();
    EXPECT_EQ(recorded, prizes);
}

TEST_F(RunRecordWindowTest, ManualDrawsAreEntriesWithoutACode) {
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(Codes({0}));
    Click("exchangeButton");
    // One chance from the code: a prize, then none left.
    Control<QLineEdit>("drawCountBox")->setText("2");
    Click("manualDrawButton");
    ExpectEntries(
        Outcomes(), NewLines(),
        {{Code(0), false, kRedeemed}, {QString(), true, {}}, {QString(), true, kNoChances}},
        Entries());
}

// The record's rows as the tables give them, for comparing with what a reader got back.
CsvRows RecordRows(const std::vector<RunRecordEntry>& entries) {
    CsvRows rows = {RecordHeader()};
    for (const RunRecordEntry& entry : entries)
        rows.push_back(RecordCells(entry, TimeCells::Seconds));
    return rows;
}

TEST_F(RunRecordWindowTest, ContextMenuCopiesTheRecordAsTabSeparatedRows) {
    auto* box = Control<NoticeEdit>("noticeBox");
    ASSERT_NE(box, nullptr);
    auto commands = [&] {
        std::unique_ptr<QMenu> menu(box->CreateContextMenu(QPoint(10, 10)));
        std::map<QString, bool> enabled;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                enabled[action->objectName().isEmpty() ? action->text() : action->objectName()] =
                    action->isEnabled();
        return enabled;
    };
    // Qt's own edit commands, then the record's two, which wait for a first entry.
    std::map<QString, bool> shown = commands();
    for (const char* standard : {"edit-undo", "edit-redo", "edit-copy", "select-all"})
        EXPECT_EQ(shown.count(standard), 1u) << standard;
    EXPECT_EQ(shown["copyRecordAction"], false);
    EXPECT_EQ(shown["exportRecordAction"], false);

    CodeResult code;
    code.code = "A7K2QX";
    code.message = "a,\"b\"\nc";
    window->RecordOfRuns().CodeAnswered(code);
    DrawResult draw;
    draw.line = "prize";
    window->RecordOfRuns().ManualDrawAnswered(draw);
    shown = commands();
    EXPECT_TRUE(shown["copyRecordAction"]);
    EXPECT_TRUE(shown["exportRecordAction"]);
    window->findChild<QAction*>("copyRecordAction")->trigger();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile pasted(dir.filePath("pasted.txt"));
    ASSERT_TRUE(pasted.open(QIODevice::WriteOnly));
    pasted.write(QGuiApplication::clipboard()->text().toUtf8());
    pasted.close();
    const std::optional<CsvRows> rows = ReadBackWithPython(pasted.fileName(), u'\t');
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, RecordRows(Entries()));
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[1][2], "a,\"b\"\nc");
}

TEST_F(RunRecordWindowTest, ExportWritesTheCsvOrNamesTheFileItCouldNotWrite) {
    window->Controls().SetCodeListText(Codes({0, 1}));
    Click("exchangeButton");
    ASSERT_EQ(Entries().size(), 2u);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString good = dir.filePath("record.csv");
    EXPECT_TRUE(ChooseFile("exportRecordAction", good));
    EXPECT_EQ(window->findChild<QMessageBox*>("exportFailedBox"), nullptr);
    const std::optional<CsvRows> rows = ReadBackWithPython(good, u',');
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, RecordRows(Entries()));

    const std::vector<RunRecordEntry> entriesBefore = Entries();
    const Text noticeShown = window->NoticeText();
    const QString bad = dir.filePath("missing/record.csv");
    EXPECT_FALSE(ChooseFile("exportRecordAction", bad));
    auto* message = window->findChild<QMessageBox*>("exportFailedBox");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(QDir::toNativeSeparators(bad)))
        << message->text().toStdString();
    // The reason follows the name.
    EXPECT_GT(message->text().size(), QDir::toNativeSeparators(bad).size() + 10);
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_EQ(window->NoticeText(), noticeShown);
    ASSERT_EQ(Entries().size(), entriesBefore.size());
    for (size_t i = 0; i < entriesBefore.size(); ++i) {
        EXPECT_EQ(Entries()[i].code, entriesBefore[i].code);
        EXPECT_EQ(Entries()[i].message, entriesBefore[i].message);
        EXPECT_EQ(Entries()[i].prize, entriesBefore[i].prize);
    }
    // The window goes on working: the next run adds its entries.
    message->close();
    window->Controls().SetCodeListText(Codes({2}));
    Click("exchangeButton");
    EXPECT_EQ(Entries().size(), 3u);
}

}  // namespace
}  // namespace luckycode
