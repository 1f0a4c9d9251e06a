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
    // Runs `action` once, when the box has gained `lines` notice lines.
    void AtLine(int lines, std::function<void()> action) {
        auto* box = Control<NoticeEdit>("noticeBox");
        auto done = std::make_shared<bool>(false);
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [=, this] {
            if (*done || NewLines().size() != lines) return;
            *done = true;
            action();
        });
    }
    const std::vector<RunRecordEntry>& Entries() const { return window->Record().Entries(); }
    static bool IsPrize(const QString& line) {
        const auto& names = promosim::PrizeNames();
        return std::find(names.begin(), names.end(), line.toStdString()) != names.end();
    }

    std::string skey;
    Text noticeBefore;
};

struct Expected {
    QString code;     // empty for a manual draw
    int messageLine;  // index into the new notice lines; -1 for none
    int prizeLine;    // -1 for none
};

// Each entry holds the code and the very lines the box shows for it.
void ExpectEntries(const std::vector<RunRecordEntry>& entries, const QStringList& lines,
                   const std::vector<Expected>& expected) {
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const Expected& want = expected[i];
        EXPECT_EQ(entries[i].code, want.code);
        EXPECT_EQ(entries[i].message, want.messageLine < 0 ? QString() : lines[want.messageLine]);
        EXPECT_EQ(entries[i].prize, want.prizeLine < 0 ? QString() : lines[want.prizeLine]);
        if (i > 0) {
            EXPECT_LE(entries[i - 1].time, entries[i].time);
        }
    }
}

TEST_F(RunRecordWindowTest, ARunRecordsEachCodeWithItsMessageAndItsDrawsPrize) {
    const struct {
        const char* name;
        bool draw;
        int linesPerCode;
    } rows[] = {{"drawing on", true, 2}, {"drawing off", false, 1}};
    int first = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(row.draw);
        window->Controls().SetCodeListText(Codes({first, first + 1, first + 2}));
        const size_t entriesBefore = Entries().size();
        const int linesBefore = int(NewLines().size());
        const QDateTime started = QDateTime::currentDateTime();
        Click("exchangeButton");
        const QDateTime ended = QDateTime::currentDateTime();

        const QStringList lines = NewLines().mid(linesBefore);
        ASSERT_EQ(lines.size(), 3 * row.linesPerCode);
        const std::vector<RunRecordEntry> entries(Entries().begin() + long(entriesBefore),
                                                  Entries().end());
        std::vector<Expected> expected;
        for (int i = 0; i < 3; ++i) {
            const int line = i * row.linesPerCode;
            expected.push_back({Code(first + i), line, row.draw ? line + 1 : -1});
            EXPECT_EQ(lines[line], kRedeemed);
            if (row.draw) {
                EXPECT_TRUE(IsPrize(lines[line + 1])) << lines[line + 1].toStdString();
            }
        }
        ExpectEntries(entries, lines, expected);
        for (const RunRecordEntry& entry : entries) {
            EXPECT_GE(entry.time.addMSecs(1000), started);
            EXPECT_LE(entry.time, ended.addMSecs(1000));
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
    // Stop as the second code's message comes in: that code still draws, the third is not sent.
    AtLine(3, [this] { Click("stopButton"); });
    Click("exchangeButton");
    const QStringList lines = NewLines();
    ASSERT_EQ(lines.size(), 4);
    ExpectEntries(Entries(), lines, {{Code(0), 0, 1}, {Code(1), 2, 3}});
}

TEST_F(RunRecordWindowTest, ARunNestedInADrawWaitKeepsEachPrizeWithItsCode) {
    window->Controls().SetCodeListText(Codes({0, 1}));
    // Draws that take a while, so that the first run's first draw is still waiting for its
    // answer when the second run starts.
    promosim::Fault slowDraws;
    slowDraws.latencyMs = 300;
    sim.SetFault(promosim::Endpoint::Draw, slowDraws);
    AtLine(1, [this] {
        QMetaObject::invokeMethod(
            window.get(),
            [this] {
                window->Controls().SetCodeListText(Codes({2, 3}));
                Click("exchangeButton");
            },
            Qt::QueuedConnection);
    });
    Click("exchangeButton");
    const QStringList lines = NewLines();
    // Code 0's message, the inner run's two codes with their prizes, code 0's prize, code 1.
    ASSERT_EQ(lines.size(), 8);
    ExpectEntries(Entries(), lines,
                  {{Code(0), 0, 5}, {Code(2), 1, 2}, {Code(3), 3, 4}, {Code(1), 6, 7}});
    EXPECT_EQ(Requests(testing::kDrawPath).size(), 4u);
}

TEST_F(RunRecordWindowTest, ManualDrawsAreEntriesWithoutACode) {
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(Codes({0}));
    Click("exchangeButton");
    // One chance from the code: a prize, then none left.
    Control<QLineEdit>("drawCountBox")->setText("2");
    Click("manualDrawButton");
    const QStringList lines = NewLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(IsPrize(lines[1])) << lines[1].toStdString();
    EXPECT_EQ(lines[2], kNoChances);
    ExpectEntries(Entries(), lines, {{Code(0), 0, -1}, {QString(), -1, 1}, {QString(), -1, 2}});
}

// The record's rows as the tables give them, for comparing with what a reader got back.
CsvRows RecordRows(const std::vector<RunRecordEntry>& entries) {
    CsvRows rows = {{"时间", "幸运码", "提示信息", "奖品", "结果", "帐号"}};
    for (const RunRecordEntry& entry : entries)
        rows.push_back({entry.time.toString("yyyy-MM-dd HH:mm:ss"), entry.code, entry.message,
                        entry.prize, entry.outcome, entry.account});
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

    window->Controls().RecordCode("A7K2QX", "a,\"b\"\nc", {});
    window->Controls().RecordDraw("prize", std::nullopt, {});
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
    EXPECT_TRUE(window->ExportRunRecordTo(good));
    EXPECT_EQ(window->findChild<QMessageBox*>("exportFailedBox"), nullptr);
    const std::optional<CsvRows> rows = ReadBackWithPython(good, u',');
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, RecordRows(Entries()));

    const std::vector<RunRecordEntry> entriesBefore = Entries();
    const Text noticeShown = window->NoticeText();
    const QString bad = dir.filePath("missing/record.csv");
    EXPECT_FALSE(window->ExportRunRecordTo(bad));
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
