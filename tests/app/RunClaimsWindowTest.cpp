// What the window and its record claim after a bad day, through the real window against promo-sim
// and a scripted service: sign-outs in any wording, a region not bound, the memory of requests
// that may have reached the service, the account each draw went to, questions closed any way,
// stops in every wait, a limit, and an end line that adds up with the copy.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimer>
#include <algorithm>

#include "draw/SessionToken.h"
#include "redeem/CodeOutcome.h"
#include "support/AutoRetryWindowFixture.h"
#include "support/CannedAnswerServer.h"
#include "support/TimingMargin.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using testing::kWindowBound;

using RunClaimsWindow = testing::AutoRetryWindowFixture;

// An answer as a PHP service writes it: every character past ASCII as a \u escape.
std::string PhpJson(const char* ret, const char* message) {
    std::string escaped;
    for (const QChar c : QString::fromUtf8(message)) {
        escaped += c.unicode() < 0x80
                       ? std::string(1, char(c.unicode()))
                       : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')).toStdString();
    }
    return std::string("{\"ret\":") + ret + ",\"msg\":\"" + escaped + "\"}";
}

QString AccountOf(const char* user) {
    return GbkToQString(AccountOfUin(promosim::AccountOf(user)));
}

// Every record entry of `code`, in order.
std::vector<RunRecordEntry> EntriesOf(const RunRecord& record, const std::string& code) {
    std::vector<RunRecordEntry> entries;
    for (const RunRecordEntry& entry : record.Entries())
        if (entry.code.toStdString() == code) entries.push_back(entry);
    return entries;
}

// No code the service redeemed may be refused in the record; the copy holds every code that is
// neither redeemed nor refused.
void ExpectRecordHonest(const RunRecord& record) {
    QStringList owed;
    for (const RunRecordEntry& entry : record.Entries())
        EXPECT_NE(entry.outcome, QStringLiteral("已拒绝")) << entry.code.toStdString();
    for (const QString& code : record.UnredeemedCodes()) owed << code;
    const std::map<std::string, QString> latest = [&] {
        std::map<std::string, QString> outcomes;
        for (const RunRecordEntry& entry : record.Entries())
            if (!entry.code.isEmpty()) outcomes[entry.code.toStdString()] = entry.outcome;
        return outcomes;
    }();
    for (const auto& [code, outcome] : latest) {
        const std::optional<CodeOutcome> known = OutcomeOfText(QStringToGbk(outcome));
        const bool done = known && !LeavesCodeUnredeemed(*known);
        EXPECT_EQ(owed.contains(QString::fromStdString(code)), !done)
            << code << ": " << outcome.toStdString();
    }
}

// A service that words its answers its own way, for the redemption endpoint; the rest is
// promo-sim's.
class ScriptedServiceWindow : public RunClaimsWindow {
protected:
    void SetUp() override {
        RunClaimsWindow::SetUp();
        hosts.activityHost = service.HostPort();
    }
    testing::CannedAnswerServer service{testing::kExchangePath};
};

TEST_F(ScriptedServiceWindow, EachWordingEndsInTheOutcomeItMeansAndOwedCodesStayInTheCopy) {
    const struct {
        const char* name;
        const char* ret;
        const char* message;
        const char* outcome;
    } rows[] = {
        {"signed out, ret as a string", "\"101\"", "登录状态已过期", "未登录"},
        {"session words, ret -1", "-1", "会话过期", "未登录"},
        {"please sign in, ret -1", "-1", "请登陆后再试", "未登录"},
        {"skey gone", "-1", "skey无效", "未登录"},
        {"system error", "-1", "系统错误", "未知"},
        {"wrong parameter", "-1", "参数错误", "未知"},
        {"region not bound", "-1", "请先绑定大区", "未绑定大区"},
        // The words are about the code: refused.
        {"code used", "-1", "该幸运码已被使用", "已拒绝"},
    };
    SessionInStore();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        service.SetAnswer(PhpJson(row.ret, row.message));
        window->Controls().SetCodeListText(Code(int(i)));
        Click("exchangeButton");
        EXPECT_EQ(Outcomes()[Code(int(i))], QString::fromUtf8(row.outcome));
        EXPECT_TRUE(NoticeLines().contains(QString::fromUtf8(row.message)));
        const std::vector<std::string> copied = CopiedCodes();
        EXPECT_EQ(std::count(copied.begin(), copied.end(), Code(int(i))),
                  std::string(row.outcome) == "已拒绝" ? 0 : 1);
    }
}

// With "自动重试" on, a sign-out in words no number confirms pauses the run for a sign-in, and
// the list goes on with the same code.
TEST_F(ScriptedServiceWindow, ASignOutInOrdinaryWordsPausesTheRetryingRunAndLosesNoCode) {
    const std::string redeemed = PhpJson("\"0\"", "兑换成功");
    service.SetAnswers({redeemed, PhpJson("\"101\"", "登录状态已过期")});
    SessionInStore();
    SwitchOn();
    window->Controls().SetCodeListText(Codes(5));
    int pauses = 0;
    AtNotice(QStringLiteral("登录已失效"), [&] {
        ++pauses;
        service.SetAnswer(redeemed);
        SessionInStore();
    });
    Click("exchangeButton");

    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(service.Requests(), 6) << "the signed-out code once more, after the sign-in";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;
    EXPECT_TRUE(CopiedCodes().empty());
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("兑换结束：成功 5，已拒绝 0，未兑换 0")));
    ExpectRecordHonest(window->Record());
}

class RegionWindow : public RunClaimsWindow, public ::testing::WithParamInterface<bool> {
protected:
    RegionWindow() { simOptions.regionUnboundMessage = "请先绑定大区"; }
};

// Plain: each code says so and stays owed. Retrying: the run pauses; the window's own
// "绑定大区" binds the region on the page, and a press of the exchange button goes on with the
// same code.
TEST_P(RegionWindow, ARegionNotBoundIsOwedAndTheRetryingRunGoesOnOnceBound) {
    const bool retrying = GetParam();
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    // The signed-in live page whole, with the link the bind-region button clicks.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return testing::RunScript(page(),
                                      "document.readyState === 'complete' && "
                                      "document.getElementById('logout') !== null")
                .toBool();
        },
        kWindowBound));
    if (retrying) SwitchOn();
    window->Controls().SetCodeListText(Codes(3));
    int pauses = 0;
    AtNotice(QStringLiteral("未绑定大区："), [&] {
        ++pauses;
        Click("bindRegionButton");
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim.RegionBound(skey); }, kWindowBound));
        Click("exchangeButton");
    });
    Click("exchangeButton");

    if (retrying) {
        EXPECT_EQ(pauses, 1);
        EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(0), Code(1), Code(2)}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;
        EXPECT_EQ(EntriesOf(window->Record(), Code(0)).front().outcome, "未绑定大区");
        EXPECT_TRUE(CopiedCodes().empty());
    } else {
        EXPECT_EQ(pauses, 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Outcomes()[Code(i)], "未绑定大区") << i;
        EXPECT_EQ(CopiedCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
        EXPECT_EQ(NoticeLines().count(QStringLiteral("请先绑定大区")), 3);
    }
    ExpectRecordHonest(window->Record());
}

INSTANTIATE_TEST_SUITE_P(BothModes, RegionWindow, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Retrying" : "Plain"; });

class MemoryWindow : public RunClaimsWindow, public ::testing::WithParamInterface<bool> {
protected:
    MemoryWindow() { simOptions.handledNoAnswerOnceCodes = {Code(1)}; }
};

// A code whose request was handled and left unanswered in one run, pasted back from the copy
// and run again in either mode, is "maybe redeemed", never refused.
TEST_P(MemoryWindow, UsedAfterAnUnansweredRequestOfAnEarlierRunMayBeRedeemed) {
    http.SetDefaultTimeLimit(milliseconds(1500));
    SessionInStore();
    window->Controls().SetCodeListText(Codes(3));
    Click("exchangeButton");
    EXPECT_TRUE(Outcomes()[Code(1)].startsWith(QStringLiteral("无应答（")));
    ASSERT_EQ(CopiedCodes(), std::vector<std::string>{Code(1)});

    if (GetParam()) SwitchOn();
    Control<QPlainTextEdit>("codeListBox")->setPlainText(QGuiApplication::clipboard()->text());
    Click("exchangeButton");

    EXPECT_EQ(Outcomes()[Code(1)], QStringLiteral("可能已兑换（之前的请求无应答）"));
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("之前的请求无应答：这个码可能已经兑换")));
    EXPECT_EQ(CopiedCodes(), std::vector<std::string>{Code(1)});
    if (GetParam()) {
        EXPECT_TRUE(NoticeLines().contains(
            QStringLiteral("兑换结束：成功 0，已拒绝 0，未兑换 0，可能已兑换 1")));
    }
    ExpectRecordHonest(window->Record());
}

INSTANTIATE_TEST_SUITE_P(SecondRun, MemoryWindow, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Retrying" : "Plain"; });

class SentTwiceWindow : public RunClaimsWindow, public ::testing::WithParamInterface<bool> {
protected:
    SentTwiceWindow() { simOptions.minIntervalMs = 500; }
};

// The service redeems the code, then the connection dies before the answer; libcurl sends the
// request again at once and the service calls that one too frequent. The flag stays with the
// code: its line says so, and its later "used" is "maybe redeemed".
TEST_P(SentTwiceWindow, ARequestSentTwiceMarksItsCodeWhateverTheAnswer) {
    const bool retrying = GetParam();
    promosim::Fault fault;
    fault.handleThenClose = true;
    sim.SetFault(promosim::Endpoint::Exchange, fault);
    SessionInStore();
    if (retrying) {
        SwitchOn();
        window->Retry().timing.shortestWait = milliseconds(700);
        window->Retry().timing.jitter = 0;
        // The code goes again after its back-off, to a service that now answers whole.
        AtNotice(QStringLiteral("兑换请求可能送达两次"), [&] { sim.ClearFaults(); });
    }
    Control<QLineEdit>("speedBox")->setText("600");
    window->Controls().SetCodeListText(Codes(2));
    Click("exchangeButton");

    EXPECT_TRUE(
        NoticeLines().contains(QStringLiteral("兑换请求可能送达两次：服务可能已处理了第一次")));
    if (!retrying) {
        EXPECT_EQ(Outcomes()[Code(1)], QStringLiteral("操作频繁（请求可能送达两次）"));
        ASSERT_EQ(CopiedCodes(), std::vector<std::string>{Code(1)});
        sim.ClearFaults();
        Control<QPlainTextEdit>("codeListBox")->setPlainText(QGuiApplication::clipboard()->text());
        Click("exchangeButton");
    }
    EXPECT_TRUE(Outcomes()[Code(1)].startsWith(QStringLiteral("可能已兑换（")))
        << Outcomes()[Code(1)].toStdString();
    EXPECT_EQ(CopiedCodes(), std::vector<std::string>{Code(1)});
    ExpectRecordHonest(window->Record());
}

INSTANTIATE_TEST_SUITE_P(BothModes, SentTwiceWindow, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Retrying" : "Plain"; });

// Bob signs in while an answer to Alice is on its way.
class BobSignsInMidRun : public RunClaimsWindow {
protected:
    // Signs Bob in as soon as the service has received `requests` redemption requests.
    void BobSignsInOnceTheServiceHas(size_t requests) {
        WatchTitle([this, requests, done = false](const QString&) mutable {
            if (done || Exchanges().size() < requests) return;
            done = true;
            SignInAs("bob");
        });
    }
};

enum class DrawCase { Plain, RetryingStop, RetryingGoOn };

class DrawAccountWindow : public BobSignsInMidRun,
                          public ::testing::WithParamInterface<DrawCase> {};

// Bob signs in while the answer to Alice's code is on its way. The plain run's draw goes to
// Bob and its row says so; the retrying run asks first, and a stop leaves the chance with Alice.
TEST_P(DrawAccountWindow, EachDrawsRowNamesTheAccountItWentTo) {
    const DrawCase drawCase = GetParam();
    const std::string alice = SignInAs("alice");
    if (drawCase != DrawCase::Plain) SwitchOn();
    promosim::Fault slow;
    slow.latencyMs = 1500;
    sim.SetFault(promosim::Endpoint::Exchange, slow);
    BobSignsInOnceTheServiceHas(1);
    int questions = 0;
    WatchTitle([&](const QString&) {
        QMessageBox* question = ShownQuestion("newAccountQuestion");
        if (!question) return;
        ++questions;
        const char* answer = drawCase == DrawCase::RetryingGoOn ? "goOnButton" : "stopRunButton";
        QTest::mouseClick(question->findChild<QPushButton*>(answer), Qt::LeftButton);
    });
    RunWithDraws({Code(0)});

    ASSERT_EQ(EntriesOf(window->Record(), Code(0)).size(), 1u);
    const RunRecordEntry entry = EntriesOf(window->Record(), Code(0)).front();
    EXPECT_EQ(entry.outcome, "兑换成功");
    EXPECT_EQ(entry.account, AccountOf("alice")) << "the code went to Alice";
    const QString toBob = QStringLiteral("（抽奖帐号 %1）").arg(AccountOf("bob"));
    switch (drawCase) {
        case DrawCase::Plain:
        case DrawCase::RetryingGoOn:
            EXPECT_EQ(questions, drawCase == DrawCase::Plain ? 0 : 1);
            ASSERT_EQ(Requests(testing::kDrawPath).size(), 1u);
            EXPECT_EQ(Requests(testing::kDrawPath)[0].cookies.find(alice), std::string::npos)
                << "the draw carried Bob's session";
            EXPECT_TRUE(entry.prize.endsWith(toBob)) << entry.prize.toStdString();
            EXPECT_EQ(sim.DrawChances(alice), 1) << "Alice's chance is still hers";
            break;
        case DrawCase::RetryingStop:
            EXPECT_EQ(questions, 1);
            EXPECT_TRUE(Requests(testing::kDrawPath).empty());
            EXPECT_EQ(entry.prize, "未抽奖");
            EXPECT_TRUE(NoticeLines().contains(
                QStringLiteral("未抽奖：%1 的抽奖机会还在帐号 %2")
                    .arg(QString::fromStdString(Code(0)), AccountOf("alice"))));
            EXPECT_EQ(sim.DrawChances(alice), 1);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawAccountWindow,
                         ::testing::Values(DrawCase::Plain, DrawCase::RetryingStop,
                                           DrawCase::RetryingGoOn),
                         [](const auto& row) {
                             switch (row.param) {
                                 case DrawCase::Plain:
                                     return "Plain";
                                 case DrawCase::RetryingStop:
                                     return "RetryingStop";
                                 case DrawCase::RetryingGoOn:
                                     return "RetryingGoOn";
                             }
                             return "";
                         });

enum class CloseBy { StopButton, Escape, CloseButton };

class QuestionWindow : public BobSignsInMidRun, public ::testing::WithParamInterface<CloseBy> {};

// The account question after Bob signed in between two of Alice's codes: a press of the
// exchange button is no answer, and closing the box any way is "停止兑换".
TEST_P(QuestionWindow, ClosingTheQuestionAnyWayStopsAndAPressIsNoAnswer) {
    SignInAs("alice");
    SwitchOn();
    promosim::Fault slow;
    slow.latencyMs = 1500;
    sim.SetFault(promosim::Endpoint::Exchange, slow);
    BobSignsInOnceTheServiceHas(1);
    window->Controls().SetCodeListText(Codes(3));
    bool answered = false;
    WatchTitle([&](const QString&) {
        QMessageBox* question = ShownQuestion("newAccountQuestion");
        if (!question || answered) return;
        answered = true;
        Click("exchangeButton");
        EXPECT_EQ(ShownQuestion("newAccountQuestion"), question) << "the question stays";
        EXPECT_EQ(SentCodes().size(), 1u);
        switch (GetParam()) {
            case CloseBy::StopButton:
                QTest::mouseClick(question->findChild<QPushButton*>("stopRunButton"),
                                  Qt::LeftButton);
                break;
            case CloseBy::Escape:
                QTest::keyClick(question, Qt::Key_Escape);
                break;
            case CloseBy::CloseButton:
                question->close();  // as the window manager's close button does
                break;
        }
    });
    Click("exchangeButton");

    EXPECT_TRUE(answered);
    EXPECT_EQ(SentCodes(), std::vector<std::string>{Code(0)});
    EXPECT_TRUE(shared->stopRequested);
    EXPECT_EQ(window->RetrySignals().ActiveRuns(), 0);
    EXPECT_EQ(NoticeLines().filter(QStringLiteral("：成功")).last(),
              QStringLiteral("已停止：成功 1，已拒绝 0，未兑换 2"));
    EXPECT_EQ(CopiedCodes(), (std::vector<std::string>{Code(1), Code(2)}));
    ExpectRecordHonest(window->Record());
}

INSTANTIATE_TEST_SUITE_P(AnyWay, QuestionWindow,
                         ::testing::Values(CloseBy::StopButton, CloseBy::Escape,
                                           CloseBy::CloseButton),
                         [](const auto& row) {
                             switch (row.param) {
                                 case CloseBy::StopButton:
                                     return "StopButton";
                                 case CloseBy::Escape:
                                     return "Escape";
                                 case CloseBy::CloseButton:
                                     return "CloseButton";
                             }
                             return "";
                         });

class StopInPaceWindow : public RunClaimsWindow {
protected:
    // Runs the list at a pace of seconds, with `press` done at the notice that starts with
    // `at`, and the stop pressed at the notice that starts with `stopAt`; gives how long the
    // run went on after the stop.
    qint64 RunStoppedAt(const QString& stopAt, const QString& at = {},
                        std::function<void()> press = {}) {
        SessionInStore();
        SwitchOn();
        Control<QLineEdit>("speedBox")->setText("2000");
        window->Controls().SetCodeListText(Codes(3));
        QDateTime stopped;
        if (press) AtNotice(at, press);
        AtNotice(stopAt, [&] {
            stopped = QDateTime::currentDateTime();
            Click("stopButton");
        });
        Click("exchangeButton");
        EXPECT_TRUE(stopped.isValid());
        return stopped.msecsTo(QDateTime::currentDateTime());
    }
};

class StopInSecondTryWindow : public StopInPaceWindow {
protected:
    StopInSecondTryWindow() { simOptions.noAnswerOnceCodes = {Code(1)}; }
};

// The stop ends the pause before a second try at once; nothing is sent after it.
TEST_F(StopInSecondTryWindow, AStopEndsThePaceBeforeTheSecondTryAtOnce) {
    http.SetDefaultTimeLimit(milliseconds(1000));
    const qint64 afterStop = RunStoppedAt(QStringLiteral("稍后再试一次"));
    EXPECT_LT(afterStop, test::Margin(milliseconds(500)).count());
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1)}));
    const QString code = QString::fromStdString(Code(1));
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("已停止：不再重试 ") + code));
    EXPECT_EQ(NoticeLines().filter(QStringLiteral("：成功")).last(),
              QStringLiteral("已停止：成功 1，已拒绝 0，未兑换 2"));
    ExpectRecordHonest(window->Record());
}

class StopAfterPressWindow : public StopInPaceWindow {
protected:
    StopAfterPressWindow() { simOptions.tooFrequentEvery = 2; }
};

// "立即重试" still keeps the pace; a stop in that pause ends it at once and the code stays
// owed, never sent again.
TEST_F(StopAfterPressWindow, AStopEndsThePaceAfterAPressToGoOnNowAtOnce) {
    const qint64 afterStop = RunStoppedAt(QStringLiteral("立即重试"), QStringLiteral("操作频繁："),
                                          [&] { Click("exchangeButton"); });
    EXPECT_LT(afterStop, test::Margin(milliseconds(500)).count());
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1)}));
    const QString code = QString::fromStdString(Code(1));
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("立即重试 ") + code));
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("已停止：不再重试 ") + code));
    EXPECT_EQ(Outcomes()[Code(1)], "操作频繁");
    ExpectRecordHonest(window->Record());
}

class LimitWindow : public RunClaimsWindow {
protected:
    LimitWindow() { simOptions.redeemLimit = 2; }
};

// At its limit Alice's run pauses; Bob signs in, the question confirms, and the rest is Bob's.
TEST_F(LimitWindow, ALimitPausesUntilAnotherAccountSignsInAndIsConfirmed) {
    SignInAs("alice");
    SwitchOn();
    window->Controls().SetCodeListText(Codes(4));
    int pauses = 0;
    AtNotice(QStringLiteral("帐号 %1 已达兑换上限").arg(AccountOf("alice")), [&] {
        ++pauses;
        SignInAs("bob");
    });
    WatchTitle([&](const QString&) {
        if (QMessageBox* question = ShownQuestion("newAccountQuestion"))
            QTest::mouseClick(question->findChild<QPushButton*>("goOnButton"), Qt::LeftButton);
    });
    Click("exchangeButton");

    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2), Code(2), Code(3)}));
    const std::vector<RunRecordEntry> code2 = EntriesOf(window->Record(), Code(2));
    ASSERT_EQ(code2.size(), 2u);
    EXPECT_EQ(code2[0].outcome, "已达上限");
    EXPECT_EQ(code2[0].account, AccountOf("alice"));
    EXPECT_EQ(code2[1].outcome, "兑换成功");
    EXPECT_EQ(code2[1].account, AccountOf("bob"));
    EXPECT_EQ(EntriesOf(window->Record(), Code(3)).back().account, AccountOf("bob"));
    EXPECT_TRUE(NoticeLines().contains(QStringLiteral("兑换结束：成功 4，已拒绝 0，未兑换 0")));
    EXPECT_TRUE(CopiedCodes().empty());
}

// The copy holds what earlier runs in the window left too: the end line says how many in all.
TEST_F(RunClaimsWindow, TheEndLineAddsUpWithTheCopy) {
    window->Controls().SetCodeListText(Codes(5));
    Click("exchangeButton");  // signed out: every code owed
    ASSERT_EQ(CopiedCodes().size(), 5u);

    SessionInStore();
    SwitchOn();
    window->Controls().SetCodeListText(Codes(2));
    Click("exchangeButton");

    EXPECT_EQ(
        NoticeLines().filter(QStringLiteral("：成功")).last(),
        QStringLiteral(
            "兑换结束：成功 2，已拒绝 0，未兑换 0（“复制未兑换的码”共 3 个，含之前几次兑换的）"));
    EXPECT_EQ(CopiedCodes(), (std::vector<std::string>{Code(2), Code(3), Code(4)}));
}

}  // namespace
}  // namespace luckycode
