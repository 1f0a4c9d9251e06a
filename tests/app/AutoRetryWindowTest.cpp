// "自动重试" through the real window against promo-sim: the switch, the countdown in the title,
// stop during a wait, a session that ends mid-run, the question after many refusals and the
// copy of the codes not redeemed.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>

#include "app/HyperlinkLabel.h"
#include "app/NoticeEdit.h"
#include "draw/SessionToken.h"
#include "http/CookieStore.h"
#include "support/AutoRetryWindowFixture.h"
#include "support/TimingMargin.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using testing::kExchangePath;
using testing::kWindowBound;
using testing::RunScript;

using AutoRetryWindow = testing::AutoRetryWindowFixture;

TEST_F(AutoRetryWindow, SwitchStartsOffSitsInBothMenusAndTheTitleShowsIt) {
    window->SetCaption("caption");
    auto* action = window->findChild<QAction*>("autoRetryAction");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(window->Retry().enabled);
    EXPECT_EQ(window->windowTitle(), "caption");

    auto* box = Control<NoticeEdit>("noticeBox");
    std::unique_ptr<QMenu> context(box->CreateContextMenu(QPoint(5, 5)));
    EXPECT_TRUE(context->actions().contains(action));
    auto* copy = window->findChild<QAction*>("copyUnredeemedAction");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(context->actions().contains(copy));
    EXPECT_FALSE(copy->isEnabled()) << "greyed out while no code is left";

    // The options link stands in the notice group's title row, above the box.
    auto* link = Control<HyperlinkLabel>("optionsLink");
    ASSERT_NE(link, nullptr);
    const QRect group = Control<QWidget>("noticeGroup")->geometry();
    const QRect noticeBox = box->geometry().translated(group.topLeft());
    EXPECT_TRUE(group.intersects(link->geometry()));
    EXPECT_FALSE(noticeBox.intersects(link->geometry()));
    EXPECT_EQ(window->childAt(link->geometry().center()), link);
    auto* menu = window->findChild<QMenu*>("optionsMenu");
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kWindowBound));
    EXPECT_TRUE(menu->actions().contains(action));
    menu->hide();

    action->trigger();
    EXPECT_TRUE(window->Retry().enabled);
    EXPECT_EQ(window->windowTitle(), "caption [自动重试]");
    action->trigger();
    EXPECT_FALSE(window->Retry().enabled);
    EXPECT_EQ(window->windowTitle(), "caption");
}

class RateLimitedWindow : public AutoRetryWindow {
protected:
    RateLimitedWindow() { simOptions.tooFrequentEvery = 3; }
};

TEST_F(RateLimitedWindow, EveryCodeEndsRedeemedAndTheTitleShowsWhenTheRunGoesOn) {
    SessionInStore();
    SwitchOn();
    const milliseconds wait(3000);
    window->Retry().timing.shortestWait = wait;
    window->Retry().timing.jitter = 0;
    Control<QLineEdit>("speedBox")->setText("200");
    window->Controls().SetCodeListText(Codes(6));

    // The first sight of each countdown: the title, and when it was seen.
    struct Sighting {
        QString title;
        QDateTime seen;
    };
    std::vector<Sighting> sightings;
    bool counting = false;
    WatchTitle([&](const QString& title) {
        const bool now = title.contains(QStringLiteral("继续（还有"));
        if (now && !counting) sightings.push_back({title, QDateTime::currentDateTime()});
        counting = now;
    });
    // When each request arrived, on the clock the title speaks.
    std::vector<QDateTime> arrivals;
    WatchTitle([&](const QString&) {
        while (arrivals.size() < Exchanges().size())
            arrivals.push_back(QDateTime::currentDateTime());
    });
    Click("exchangeButton");

    // Requests 3 and 6 were refused; only their codes went again.
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2), Code(2), Code(3),
                                                     Code(4), Code(4), Code(5)}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;
    EXPECT_FALSE(window->findChild<QAction*>("copyUnredeemedAction")->isEnabled());

    // Never faster than the pace; a refused code waits its back-off.
    const auto log = Exchanges();
    for (size_t i = 1; i < log.size(); ++i) {
        const long long gap = log[i].timeMs - log[i - 1].timeMs;
        EXPECT_GE(gap, 200) << i;
        const bool retry = log[i].Query("sKey") == log[i - 1].Query("sKey");
        if (retry) {
            EXPECT_GE(gap, wait.count()) << i;
            EXPECT_LT(gap, wait.count() + test::Margin(milliseconds(700)).count()) << i;
        }
    }

    // The title said when, and the run went on then.
    ASSERT_EQ(sightings.size(), 2u);
    const QRegularExpression shown(QStringLiteral("(\\d\\d:\\d\\d:\\d\\d) 继续（还有 (\\d+) 秒）"));
    const size_t retries[] = {3, 6};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sightings[i].title.toStdString());
        const QRegularExpressionMatch match = shown.match(sightings[i].title);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(2).toInt(), 3);
        const QTime at = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss"));
        const QTime seen = sightings[i].seen.time();
        const int ahead = seen.msecsTo(at);
        // Shown to the second: the wait less what passed before the title was looked at.
        EXPECT_GE(ahead, int(wait.count()) - 1000 - 200);
        EXPECT_LE(ahead, int(wait.count()));
        ASSERT_GT(arrivals.size(), retries[i]);
        const int late = at.msecsTo(arrivals[retries[i]].time());
        EXPECT_GE(late, -100);
        EXPECT_LT(late, 1000 + int(test::Margin(milliseconds(300)).count()));
    }
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("继续")));
}

TEST_F(RateLimitedWindow, StopDuringAWaitEndsItAtOnce) {
    SessionInStore();
    SwitchOn();  // a minute's wait: only the stop ends it
    window->Controls().SetCodeListText(Codes(5));
    QDateTime pressed;
    WatchTitle([&](const QString& title) {
        if (pressed.isValid() || !title.contains(QStringLiteral("继续（还有"))) return;
        pressed = QDateTime::currentDateTime();
        Click("stopButton");
    });
    const QDateTime started = QDateTime::currentDateTime();
    Click("exchangeButton");
    const QDateTime ended = QDateTime::currentDateTime();

    ASSERT_TRUE(pressed.isValid());
    EXPECT_LT(started.msecsTo(ended), 30000);
    EXPECT_LT(pressed.msecsTo(ended), test::Margin(milliseconds(100)).count());
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    EXPECT_EQ(Outcomes()[Code(2)], "操作频繁");
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("继续")));
    EXPECT_EQ(window->RetrySignals().ActiveRuns(), 0);
}

class ExpiringWindow : public AutoRetryWindow {
protected:
    ExpiringWindow() { simOptions.expireAfterCodes = 3; }

    // Waits until the browser shows a whole page on which `element` is.
    bool PageShows(const char* element) {
        const QString script = QStringLiteral(
                                   "document.readyState === 'complete' && "
                                   "document.getElementById('%1') !== null")
                                   .arg(QLatin1String(element));
        return QTest::qWaitFor([&] { return RunScript(page(), script).toBool(); }, kWindowBound);
    }

    // Signs in again on the form the browser shows once the session is gone, as a user does:
    // once more when a page load replaced the form before it was sent. Waits for a new session.
    void SignInAgain(const Text& oldSkey) {
        const auto newSession = [&] {
            const Text now =
                GetUrlCookie(http.Cookies(), window->Controls().BrowserAddress(), "skey");
            return !now.empty() && now != oldSkey;
        };
        for (int attempt = 0; attempt < 3 && !newSession(); ++attempt) {
            ASSERT_TRUE(PageShows("login"));
            RunScript(page(),
                      "document.getElementById('username').value = 'alice';"
                      "document.getElementById('password').value = 'secret';"
                      "document.getElementById('login').click(); true");
            if (QTest::qWaitFor(newSession, 5000)) break;
        }
        EXPECT_TRUE(newSession()) << "no new session; the browser shows "
                                  << window->Controls().BrowserAddress();
    }
};

TEST_F(ExpiringWindow, SessionEndingMidRunPausesAndSigningInAgainFinishesTheList) {
    const std::string first = SignIn();
    ASSERT_FALSE(first.empty());
    // The signed-in page, so that no load of the browser's own is still on its way.
    ASSERT_TRUE(PageShows("logout"));
    SwitchOn();
    window->Controls().SetCodeListText(Codes(6));
    int signIns = 0;
    AtNotice(QStringLiteral("登录已失效"), [&] {
        ++signIns;
        // The session the browser holds now, which the service has ended.
        SignInAgain(GetUrlCookie(http.Cookies(), window->Controls().BrowserAddress(), "skey"));
    });
    Click("exchangeButton");

    // The sessions ended right after codes 3 and 6: each one's draw met the ended session and
    // was made after signing in again. No code went twice.
    EXPECT_EQ(signIns, 2);
    EXPECT_EQ(SentCodes(),
              (std::vector<std::string>{Code(0), Code(1), Code(2), Code(3), Code(4), Code(5)}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;
    EXPECT_EQ(Requests(testing::kDrawPath).size(), 8u);
    const auto& prizes = promosim::PrizeNames();
    for (const RunRecordEntry& entry : window->Record().Entries()) {
        if (entry.code.isEmpty()) continue;
        EXPECT_NE(std::find(prizes.begin(), prizes.end(), entry.prize.toStdString()), prizes.end())
            << entry.code.toStdString() << ": " << entry.prize.toStdString();
    }
    EXPECT_FALSE(window->findChild<QAction*>("copyUnredeemedAction")->isEnabled());
}

class ThrottledWindow : public AutoRetryWindow {
protected:
    ThrottledWindow() { simOptions.minIntervalMs = 1000000; }
};

TEST_F(ThrottledWindow, SixTooFrequentInARowPauseAndAsk) {
    SessionInStore();
    SwitchOn();
    window->Retry().timing.shortestWait = milliseconds(50);
    window->Retry().timing.jitter = 0;
    window->Controls().SetCodeListText(Codes(3));
    int questions = 0;
    WatchTitle([&](const QString&) {
        auto* question = window->findChild<QMessageBox*>("tooFrequentQuestion");
        if (!question || !question->isVisible()) return;
        ++questions;
        EXPECT_EQ(SentCodes().size(), 7u) << "asked after the sixth refusal";
        QTest::mouseClick(question->findChild<QPushButton*>("stopRunButton"), Qt::LeftButton);
    });
    Click("exchangeButton");

    EXPECT_EQ(questions, 1);
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(1), Code(1), Code(1),
                                                     Code(1), Code(1)}));
    EXPECT_TRUE(shared->stopRequested);
    EXPECT_EQ(Outcomes()[Code(1)], "操作频繁");
    auto* copy = window->findChild<QAction*>("copyUnredeemedAction");
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    // The code refused as too frequent, and the one the stop left unsent.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromStdString(Code(1) + "\n" + Code(2)));
}

TEST_F(AutoRetryWindow, CopyOfTheCodesNotRedeemedListsEachOnceInOrder) {
    const struct {
        const char* name;
        bool retry;
        size_t requestsPerCode;
    } rows[] = {{"option off", false, 1}, {"option on: tried once more", true, 2}};
    SessionInStore();
    promosim::Fault drop;
    drop.closeWithoutAnswer = true;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.retry) SwitchOn();
        sim.SetFault(promosim::Endpoint::Exchange, drop);
        window->Controls().SetCodeListText(Code(7) + "\r\n" + Code(8) + "\r\n" + Code(9));
        const size_t entriesBefore = window->Record().Entries().size();
        Click("exchangeButton");
        // Counted as the tool sent them: libcurl itself sends a request once more when a
        // connection it reused closes unanswered.
        EXPECT_EQ(window->Record().Entries().size() - entriesBefore, 3 * row.requestsPerCode);
        for (int i = 7; i <= 9; ++i)
            EXPECT_TRUE(Outcomes()[Code(i)].startsWith(QStringLiteral("无应答（"))) << i;
        auto* copy = window->findChild<QAction*>("copyUnredeemedAction");
        EXPECT_TRUE(copy->isEnabled());
        copy->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QString::fromStdString(Code(7) + "\n" + Code(8) + "\n" + Code(9)));
    }
    // Redeemed later, they leave the list, and the entry greys out.
    sim.ClearFaults();
    Click("exchangeButton");
    EXPECT_FALSE(window->findChild<QAction*>("copyUnredeemedAction")->isEnabled());
}

// The title names the account the sign-in's cookies carry, and each record row the account
// its code went to; signing out takes the name away.
TEST_F(AutoRetryWindow, TitleAndRecordNameTheAccountSignedIn) {
    window->SetCaption("caption");
    EXPECT_EQ(window->windowTitle(), "caption");
    ASSERT_FALSE(SignIn().empty());
    const QString account = GbkToQString(AccountOfUin(promosim::AccountOf("alice")));
    ASSERT_FALSE(account.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->windowTitle() == QStringLiteral("caption — 帐号 ") + account; },
        kWindowBound))
        << window->windowTitle().toStdString();
    window->Controls().SetCodeListText(Codes(2));
    Click("exchangeButton");
    int rows = 0;
    for (const RunRecordEntry& entry : window->Record().Entries()) {
        if (entry.code.isEmpty()) continue;
        ++rows;
        EXPECT_EQ(entry.account, account);
    }
    EXPECT_EQ(rows, 2);

    http.Cookies().StoreFromResponse("http://" + sim.HostPort() + "/", "uin=; Path=/; Max-Age=0");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "caption"; }, kWindowBound))
        << window->windowTitle().toStdString();
}

// Fifty codes the service knows, none of the demo ones.
std::vector<std::string> FiftyCodes() {
    std::vector<std::string> codes;
    for (int i = 1; i <= 50; ++i)
        codes.push_back(QStringLiteral("Q%1X").arg(i, 4, 10, QChar(u'0')).toStdString());
    return codes;
}

class LongListWindow : public AutoRetryWindow, public ::testing::WithParamInterface<bool> {
protected:
    LongListWindow() {
        simOptions.validCodes = FiftyCodes();
        // Throttled only where the run sends a refused code again.
        if (GetParam()) simOptions.tooFrequentEvery = 7;
    }
};

// Stopped at code 10 of 50, "复制未兑换的码" gives back exactly what is left, in list order;
// pasted into the box and run, it finishes the list: every code redeemed once, none sent after.
TEST_P(LongListWindow, StopAtTenThenPasteTheCopyBackFinishesTheListWithNothingTwice) {
    SessionInStore();
    if (GetParam()) {
        SwitchOn();
        window->Retry().timing.shortestWait = milliseconds(50);
        window->Retry().timing.jitter = 0;
    }
    Control<QLineEdit>("speedBox")->setText("100");
    const std::vector<std::string> codes = FiftyCodes();
    Text list;
    for (const std::string& code : codes) list += (list.empty() ? "" : "\r\n") + code;
    window->Controls().SetCodeListText(list);
    bool stopped = false;
    WatchTitle([&](const QString&) {
        std::set<std::string> sent;
        for (const std::string& code : SentCodes()) sent.insert(code);
        if (!stopped && sent.size() >= 10) {
            stopped = true;
            Click("stopButton");
        }
    });
    Click("exchangeButton");
    ASSERT_TRUE(stopped);

    auto* copy = window->findChild<QAction*>("copyUnredeemedAction");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    const std::map<std::string, QString> first = Outcomes();
    std::vector<std::string> expected;
    for (const std::string& code : codes)
        if (first.count(code) == 0 || first.at(code) != QStringLiteral("兑换成功"))
            expected.push_back(code);
    std::vector<std::string> got;
    for (const QString& code : copied) got.push_back(code.toStdString());
    EXPECT_EQ(got, expected);
    // The stop lands in the tenth code or the pause after it.
    EXPECT_GE(got.size(), 39u);
    EXPECT_LE(got.size(), 41u);

    // As the user pastes it: into the box, then the button.
    Control<QPlainTextEdit>("codeListBox")->setPlainText(QGuiApplication::clipboard()->text());
    Click("exchangeButton");

    for (const std::string& code : codes) EXPECT_EQ(Outcomes()[code], "兑换成功") << code;
    for (const RunRecordEntry& entry : window->Record().Entries()) {
        EXPECT_NE(entry.outcome, QStringLiteral("已拒绝")) << entry.code.toStdString();
    }
    // Each code was redeemed by one request: a second one would have found it used.
    std::map<std::string, int> redeemedBy;
    for (const RunRecordEntry& entry : window->Record().Entries())
        if (entry.outcome == QStringLiteral("兑换成功")) ++redeemedBy[entry.code.toStdString()];
    EXPECT_EQ(redeemedBy.size(), 50u);
    for (const auto& [code, requests] : redeemedBy) EXPECT_EQ(requests, 1) << code;
    EXPECT_FALSE(copy->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(BothModes, LongListWindow, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Retrying" : "Plain"; });

class SlowAnswerWindow : public AutoRetryWindow, public ::testing::WithParamInterface<bool> {};

// An answer that takes seconds: after two of them the title says what the tool waits for and
// how long it has waited, and that goes when the answer comes; in both modes.
TEST_P(SlowAnswerWindow, TheTitleSaysWhatALongRequestWaitsFor) {
    SessionInStore();
    if (GetParam()) SwitchOn();
    promosim::Fault slow;
    slow.latencyMs = 4500;
    sim.SetFault(promosim::Endpoint::Exchange, slow);
    window->Controls().SetCodeListText(Codes(1));
    const QString awaited = QStringLiteral("等待应答 %1，").arg(QString::fromStdString(Code(0)));
    QElapsedTimer clock;
    QStringList seen;  // what the title said after the code, each change once
    qint64 firstSeenMs = -1;
    WatchTitle([&](const QString& title) {
        const qsizetype at = title.indexOf(awaited);
        if (at < 0) return;
        if (firstSeenMs < 0) firstSeenMs = clock.elapsed();
        if (seen.isEmpty() || seen.back() != title.mid(at + awaited.size()))
            seen << title.mid(at + awaited.size());
    });
    clock.start();
    Click("exchangeButton");

    // Not before two seconds, then each second counted.
    EXPECT_GE(firstSeenMs, 2000);
    ASSERT_GE(seen.size(), 2) << seen.join(u'|').toStdString();
    for (qsizetype i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].toStdString());
        ASSERT_TRUE(seen[i].endsWith(QStringLiteral(" 秒")));
        const int seconds = seen[i].chopped(2).toInt();
        EXPECT_GE(seconds, i == 0 ? 2 : seen[i - 1].chopped(2).toInt() + 1);
    }
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("等待应答")));
    EXPECT_EQ(Outcomes()[Code(0)], "兑换成功");
}

INSTANTIATE_TEST_SUITE_P(BothModes, SlowAnswerWindow, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Retrying" : "Plain"; });

// With the switch on, a press while the run sends starts no second pass and says why; a manual
// draw series keeps the pace and ends at "停止兑换".
TEST_F(AutoRetryWindow, APressDuringARunAndAStopDuringDrawsAreHeard) {
    SwitchOn();
    SessionInStore();
    Control<QLineEdit>("speedBox")->setText("150");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(Code(0) + "\r\n" + Code(1) + "\r\n" + Code(2));
    bool pressed = false;
    auto* box = Control<NoticeEdit>("noticeBox");
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [&] {
        if (pressed || window->Record().Entries().size() != 1) return;
        pressed = true;
        QTimer::singleShot(0, window.get(), [&] { Click("exchangeButton"); });
    });
    Click("exchangeButton");
    EXPECT_TRUE(pressed);
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    EXPECT_NE(
        GbkToQString(window->NoticeText()).indexOf(QStringLiteral("兑换正在进行，不会再开始一遍")),
        -1);

    // Ten draws asked for, the stop pressed after the second went out.
    Control<QLineEdit>("drawCountBox")->setText("10");
    const size_t before = Requests(testing::kDrawPath).size();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Requests(testing::kDrawPath).size() == before + 2) window->RequestStop();
    });
    poll.start(5);
    const auto started = std::chrono::steady_clock::now();
    Click("manualDrawButton");
    poll.stop();
    EXPECT_LE(Requests(testing::kDrawPath).size(), before + 3);
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(150)) << "the pace between";
}

}  // namespace
}  // namespace luckycode
