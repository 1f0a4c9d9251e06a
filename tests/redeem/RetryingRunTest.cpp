// Runs with "自动重试" on against the simulated service, through a stand-in for the window, with
// the run's clock and wait in the test's hands: no back-off is slept through.
#include <gtest/gtest.h>

#include <map>

#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/FakeControls.h"
#include "support/Hosts.h"
#include "support/RunOutcomes.h"
#include "support/ScriptedPauses.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kExchangePath = "/cf/a20140424cfplive/exchange.php";

// The stand-in, also keeping what the record was told of each code's outcome.
class RecordingControls : public testing::FakeControls {
public:
    struct Outcome {
        Text code;
        QString outcome;
        bool unredeemed;
    };
    std::vector<Outcome> outcomes;

    size_t CodeAnswered(const CodeResult& result) override {
        const size_t entry = FakeControls::CodeAnswered(result);
        outcomes.push_back({result.code, GbkToQString(recordCalls.at(entry).outcome),
                            recordCalls.at(entry).unredeemed});
        return entry;
    }
    // Each code's latest outcome.
    std::map<Text, QString> Latest() const {
        std::map<Text, QString> latest;
        for (const Outcome& o : outcomes) latest[o.code] = o.outcome;
        return latest;
    }
    int NoticesStartingWith(const QString& start) const {
        int count = 0;
        for (const Text& notice : notices) count += GbkToQString(notice).startsWith(start);
        return count;
    }
};

class RetryingRunTest : public ::testing::Test {
protected:
    void Start(const promosim::Options& options) {
        sim = std::make_unique<promosim::PromoSim>();
        ASSERT_TRUE(sim->Start(options));
        hosts = testing::AllHostsAt(sim->HostPort());
        SignIn();
        settings.enabled = true;
        clock.random = [] { return 0.0; };  // no jitter: the waits are exact
        clock.wait = [this](const std::function<bool()>& done,
                            std::optional<WaitClock::time_point> until) {
            return FakeWait(done, until);
        };
        prompts.showSignIn = [this] { ++signInShown; };
        prompts.showResumeTime = [this](std::optional<WaitClock::time_point> at) {
            if (at) shownResumeTimes.push_back(*at - clock.time);
        };
    }

    // A new session, as a sign-in in the browser leaves it in the shared store.
    void SignIn() {
        skey = sim->CreateSession("tester");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
    }

    // Notes the wait and lets the test act in it; then ends it as its time passing would.
    WaitEnd FakeWait(const std::function<bool()>& done,
                     std::optional<WaitClock::time_point> until) {
        waits.push_back(
            until ? std::optional(std::chrono::duration_cast<milliseconds>(*until - clock.time))
                  : std::nullopt);
        if (inWait) inWait(waits.size());
        if (done()) return WaitEnd::Done;
        if (!until) {
            ADD_FAILURE() << "a wait without an end that nothing ended";
            stopRequested = true;
            return WaitEnd::Done;
        }
        clock.time = *until;
        return WaitEnd::TimedOut;
    }

    std::vector<std::string> SentCodes() const {
        std::vector<std::string> codes;
        for (const auto& request : sim->Log())
            if (request.path == kExchangePath) codes.push_back(request.Query("sKey"));
        return codes;
    }
    static Text Codes(int count) {
        Text list;
        for (int i = 0; i < count; ++i)
            list += (list.empty() ? "" : "\r\n") + promosim::DemoCodes()[size_t(i)];
        return list;
    }
    static std::string Code(int i) { return promosim::DemoCodes()[size_t(i)]; }

    std::unique_ptr<promosim::PromoSim> sim;
    std::string skey;
    HttpStack http;
    RecordingControls controls;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    ToolContext context{controls, http, hosts, stopRequested, lastGtk};
    RetrySettings settings;
    testing::ScriptedClock clock;
    RunSignals fromWindow;
    testing::ScriptedPrompts prompts;

    std::vector<std::optional<milliseconds>> waits;
    std::vector<WaitClock::duration> shownResumeTimes;
    std::function<void(size_t)> inWait;
    int signInShown = 0;
};

TEST_F(RetryingRunTest, RateLimitedRunRedeemsEveryCodeSendingEachAgainOnlyWhenRefused) {
    const struct {
        const char* name;
        int retryAfterSeconds;
        milliseconds wait;
    } rows[] = {
        {"no Retry-After: a minute", -1, seconds(60)},
        {"Retry-After longer than a minute", 90, seconds(90)},
        // The service's figure as it is: not stretched to the minute kept for none.
        {"Retry-After shorter than a minute", 10, seconds(10)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        promosim::Options options;
        options.minIntervalMs = 0;
        options.tooFrequentEvery = 3;
        options.retryAfterSeconds = row.retryAfterSeconds;
        Start(options);
        controls = {};
        waits.clear();
        shownResumeTimes.clear();
        controls.codeList = Codes(8);

        RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

        // Every third request was refused and only that code went again, right after.
        const std::vector<std::string> sent = SentCodes();
        std::vector<std::string> expected;
        int request = 0;
        for (int i = 0; i < 8; ++i) {
            expected.push_back(Code(i));
            if (++request % 3 == 0) {
                expected.push_back(Code(i));
                ++request;
            }
        }
        EXPECT_EQ(sent, expected);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(controls.Latest()[Code(i)], "兑换成功") << i;
        const size_t refusals = sent.size() - 8;
        EXPECT_EQ(waits, std::vector<std::optional<milliseconds>>(refusals, row.wait));
        EXPECT_EQ(shownResumeTimes, std::vector<WaitClock::duration>(refusals, row.wait));
        EXPECT_EQ(controls.NoticesStartingWith("操作频繁："), int(refusals));
        EXPECT_FALSE(stopRequested);
    }
}

TEST_F(RetryingRunTest, BackOffDoublesWhileRefusedAndTheRunAsksAfterSixInARow) {
    const struct {
        const char* name;
        std::vector<bool> answers;  // to each question, in turn
        size_t refusals;
    } rows[] = {
        {"stop at the first question", {false}, 6},
        {"go on once, then stop", {true, false}, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        promosim::Options options;
        // The run's clock is the test's: on the service's, every later request is too soon.
        options.minIntervalMs = 1000000;
        Start(options);
        controls = {};
        waits.clear();
        stopRequested = false;
        size_t asked = 0;
        prompts.askToGoOn = [&](int inARow) { EXPECT_EQ(inARow, int(6 * (asked + 1))); };
        inWait = [&](size_t) {
            // A question is the wait without an end.
            if (!waits.back()) fromWindow.Answer(row.answers.at(asked++));
        };
        controls.codeList = Codes(2);

        RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

        EXPECT_EQ(asked, row.answers.size());
        EXPECT_EQ(SentCodes().size(), 1 + row.refusals);
        std::vector<std::optional<milliseconds>> expected;
        const milliseconds doubling[] = {seconds(60), seconds(120), seconds(240), seconds(480)};
        for (size_t n = 1; n <= row.refusals; ++n) {
            if (n % 6 == 0) expected.push_back(std::nullopt);
            if (n == row.refusals) break;
            expected.push_back(n <= 4 ? doubling[n - 1] : seconds(900));
        }
        EXPECT_EQ(waits, expected);
        EXPECT_TRUE(stopRequested) << "stop, as the stop button";
        EXPECT_EQ(controls.Latest()[Code(1)], "操作频繁");
        EXPECT_TRUE(controls.outcomes.back().unredeemed);
        inWait = nullptr;
    }
}

TEST_F(RetryingRunTest, SignedOutPausesUntilANewSessionThenSendsTheSameCodeAgain) {
    promosim::Options options;
    options.minIntervalMs = 0;
    options.expireAfterCodes = 2;
    Start(options);
    controls.codeList = Codes(5);
    controls.drawWhileRedeeming = true;
    // The draw's token is made from the session cookie of the page's host.
    controls.browserAddress = "http://" + sim->HostPort() + "/";
    // The user signs in while the run waits, after one look at the cookies found none.
    size_t signInWaits = 0;
    inWait = [&](size_t) {
        if (++signInWaits % 2 == 0) SignIn();
    };

    RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

    // The sessions ended right after codes 2 and 4: their draws met the ended session, and
    // were made again after signing in. No code was sent twice.
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2), Code(3), Code(4)}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(controls.Latest()[Code(i)], "兑换成功") << i;
    EXPECT_EQ(signInShown, 2);
    EXPECT_EQ(controls.NoticesStartingWith("登录已失效"), 2);
    EXPECT_EQ(controls.NoticesStartingWith("已重新登录"), 2);
    int draws = 0;
    for (const auto& request : sim->Log()) draws += request.path == "/ams/ame/ame.php";
    EXPECT_EQ(draws, 7);
    // Every code's record entry holds a prize, the redrawn ones the prize of the second draw.
    std::map<size_t, Text> prizes;
    for (const auto& call : controls.recordCalls)
        if (call.codeEntry) prizes[*call.codeEntry] = call.prize;
    ASSERT_EQ(prizes.size(), 5u);
    for (const auto& [entry, prize] : prizes) {
        EXPECT_NE(std::find(promosim::PrizeNames().begin(), promosim::PrizeNames().end(),
                            GbkToQString(prize).toStdString()),
                  promosim::PrizeNames().end())
            << "entry " << entry << ": " << GbkToQString(prize).toStdString();
    }
    EXPECT_EQ(sim->DrawChances(skey), 0) << "no chance left behind";
}

TEST_F(RetryingRunTest, NoAnswerIsTriedOnceMoreAfterThePaceThenCounted) {
    const struct {
        const char* name;
        bool everyRequestDropped;
        std::vector<int> sentTwice;
        bool redeemed;
    } rows[] = {
        {"one code fails once", false, {1}, true},
        {"every request fails", true, {0, 1, 2}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        promosim::Options options;
        options.minIntervalMs = 0;
        options.noAnswerOnceCodes = {Code(1)};
        Start(options);
        http.SetDefaultTimeLimit(milliseconds(1000));
        if (row.everyRequestDropped) {
            promosim::Fault drop;
            drop.closeWithoutAnswer = true;
            sim->SetFault(promosim::Endpoint::Exchange, drop);
        }
        controls = {};
        waits.clear();
        controls.codeList = Codes(3);

        RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

        std::vector<std::string> expected;
        for (int i = 0; i < 3; ++i) {
            expected.push_back(Code(i));
            if (std::count(row.sentTwice.begin(), row.sentTwice.end(), i))
                expected.push_back(Code(i));
        }
        EXPECT_EQ(SentCodes(), expected);
        EXPECT_TRUE(waits.empty()) << "the second try waits the pace only";
        for (int i = 0; i < 3; ++i) {
            const QString outcome = controls.Latest()[Code(i)];
            if (row.redeemed) {
                EXPECT_EQ(outcome, "兑换成功") << i;
            } else {
                EXPECT_TRUE(outcome.startsWith("无应答（")) << outcome.toStdString();
            }
        }
        EXPECT_EQ(controls.NoticesStartingWith("稍后再试一次 "), int(row.sentTwice.size()));
        // Each failed request's line says why.
        EXPECT_EQ(controls.NoticesStartingWith("无应答："), row.everyRequestDropped ? 6 : 1);
    }
}

TEST_F(RetryingRunTest, StopInABackOffEndsTheRunThere) {
    promosim::Options options;
    options.minIntervalMs = 0;
    options.tooFrequentEvery = 2;
    Start(options);
    controls.codeList = Codes(4);
    inWait = [&](size_t) { stopRequested = true; };

    RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1)}));
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_EQ(controls.Latest()[Code(1)], "操作频繁");
    EXPECT_EQ(fromWindow.ActiveRuns(), 0);
}

TEST_F(RetryingRunTest, EmptyLinesAndRepeatsAreDroppedWithOneNoticeLine) {
    promosim::Options options;
    options.minIntervalMs = 0;
    Start(options);
    controls.codeList =
        Code(0) + "\r\n\r\n" + Code(1) + "\r\n" + Code(0) + "\r\n\t" + Code(1) + "\r\n" + Code(2);

    RunRedemptionWithRetry(context, controls, settings, {clock, fromWindow, prompts});

    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    ASSERT_FALSE(controls.notices.empty());
    EXPECT_EQ(GbkToQString(controls.notices.front()), "跳过 3 行：2 个重复，1 个空行\r\n");
}

// With the option off the run is the specified one: one request per code, whatever the answer,
// and no wait; the record still learns each outcome.
TEST_F(RetryingRunTest, PlainRunSendsEachCodeOnceAndRecordsItsOutcome) {
    promosim::Options options;
    options.minIntervalMs = 1000000;
    options.noAnswerOnceCodes = {Code(2)};
    Start(options);
    http.SetDefaultTimeLimit(milliseconds(1000));
    controls.codeList = Codes(3);

    RunRedemption(context, controls);

    EXPECT_EQ(SentCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    const std::vector<testing::RunOutcome> outcomes = testing::OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[2].lines.value(0), "无应答：超时 1 秒");
    EXPECT_EQ(controls.Latest()[Code(0)], "兑换成功");
    EXPECT_EQ(controls.Latest()[Code(1)], "操作频繁");
    EXPECT_TRUE(controls.Latest()[Code(2)].startsWith("无应答（"))
        << controls.Latest()[Code(2)].toStdString();
}

}  // namespace
}  // namespace luckycode
