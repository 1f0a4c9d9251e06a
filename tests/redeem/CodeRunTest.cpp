// The run object against the simulated service, watched through a recording observer: the
// typed results of each code, whatever lines the window would make of them. The run's clock and
// waits are the test's, so no back-off is slept through.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "draw/SessionToken.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/CodeRun.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/FakeControls.h"
#include "support/Hosts.h"
#include "support/ScriptedPauses.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using O = CodeOutcome;

// Every result, grouped by the code it belongs to.
class RecordingObserver : public RunObserver {
public:
    std::vector<Text> listed;
    std::map<size_t, std::vector<CodeOutcome>> outcomes;  // per code, each request's
    std::map<size_t, std::vector<Text>> accounts;
    std::map<size_t, std::vector<bool>> drawsSignedOut;  // per code, each draw's
    std::vector<size_t> drawsNotSent;
    std::vector<bool> awaiting;  // each request going out (true) and its end (false)
    std::vector<std::pair<WaitKind, WaitEnding>> waits;
    std::vector<RunProgress> progress;
    std::optional<RunSummary> summary;

    void RunStarted(const CheckedCodeList& list) override { listed = list.codes; }
    void Awaiting(const std::optional<RunRequest>& request) override {
        awaiting.push_back(request.has_value());
    }
    void CodeAnswered(const CodeResult& result) override {
        outcomes[result.index].push_back(result.answer.outcome);
        accounts[result.index].push_back(result.account);
    }
    void DrawAnswered(const RunDrawResult& result) override {
        drawsSignedOut[result.index].push_back(result.signedOut);
    }
    void DrawNotSent(size_t index, const Text&, const Text&) override {
        drawsNotSent.push_back(index);
    }
    void WaitStarted(const RunWait&) override {}
    void WaitEnded(const RunWait& wait, WaitEnding ending) override {
        waits.push_back({wait.kind, ending});
    }
    void Progressed(const RunProgress& p) override { progress.push_back(p); }
    void RunEnded(const RunSummary& s) override { summary = s; }
};

// Where the test steps in while the run waits.
enum class InWait { Nothing, SignIn, SignInAsSomeoneElse, Stop };

// What a run's end line counts.
struct EndFigures {
    size_t redeemed = 0;
    size_t refused = 0;
    size_t notRedeemed = 0;  // never sent, or left not done
    bool stopped = false;
    bool limitReached = false;
    size_t maybeRedeemed = 0;

    static EndFigures Of(const RunSummary& summary) {
        const OutcomeTally& tally = summary.tally;
        const size_t maybe = tally.Of(CodeOutcome::MaybeRedeemed);
        return {tally.Of(CodeOutcome::Redeemed),
                tally.Of(CodeOutcome::Refused),
                tally.NotDone() - maybe,
                summary.stopped,
                summary.limitReached,
                maybe};
    }
    bool operator==(const EndFigures&) const = default;
};

struct RunRow {
    const char* name;
    promosim::Options options;
    promosim::Fault exchangeFault;
    InWait inWait;
    bool draw;
    std::map<size_t, std::vector<CodeOutcome>> outcomes;  // codes not listed were never sent
    EndFigures summary;
};

// A plain function pointer is enough here, since the lambdas in the table capture nothing.
promosim::Options Sim(void (*set)(promosim::Options&)) {
    promosim::Options options;
    // Set before the row's own changes, so that codes sent back to back pass by default and a row
    // can still ask for a long interval.
    options.minIntervalMs = 0;
    set(options);
    return options;
}

EndFigures Summary(size_t redeemed, size_t refused, size_t notRedeemed, bool stopped = false,
                   bool limit = false, size_t maybeRedeemed = 0) {
    return {redeemed, refused, notRedeemed, stopped, limit, maybeRedeemed};
}

class CodeRunTest : public ::testing::TestWithParam<RunRow> {
protected:
    void SetUp() override {
        const RunRow& row = GetParam();
        ASSERT_TRUE(sim.Start(row.options));
        sim.SetFault(promosim::Endpoint::Exchange, row.exchangeFault);
        hosts = testing::AllHostsAt(sim.HostPort());
        controls.browserAddress = "http://" + sim.HostPort() + "/";
        controls.drawWhileRedeeming = row.draw;
        SignIn("alice");
        http.SetDefaultTimeLimit(milliseconds(1000));
        // Asked to go on after too many "too frequent" answers: the user stops.
        prompts.askToGoOn = [this](int) { fromWindow.Answer(false); };
        clock.wait = [this](const std::function<bool()>& done,
                            std::optional<WaitClock::time_point> until) {
            switch (GetParam().inWait) {
                case InWait::SignIn:
                    SignIn("alice");
                    break;
                case InWait::SignInAsSomeoneElse:
                    SignIn("bob");
                    // The question that follows is answered "stop".
                    fromWindow.Answer(false);
                    break;
                case InWait::Stop:
                    stopRequested = true;
                    break;
                case InWait::Nothing:
                    break;
            }
            if (done()) return WaitEnd::Done;
            if (!until) {
                ADD_FAILURE() << "a wait without an end that nothing ended";
                stopRequested = true;
                return WaitEnd::Done;
            }
            clock.time = *until;
            return WaitEnd::TimedOut;
        };
    }

    // As a sign-in in the browser leaves it in the shared store: the session and its account.
    void SignIn(const std::string& user) {
        const std::string skey = sim.CreateSession(user);
        // Same names, host and path as an earlier sign-in, so these cookies replace the old ones
        // and the store holds one session at a time.
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        http.Cookies().StoreFromResponse("http://127.0.0.1/",
                                         "uin=" + promosim::AccountOf(user) + "; Path=/");
    }

    promosim::PromoSim sim;
    HttpStack http;
    testing::FakeControls controls;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    ToolContext context{controls, http, hosts, stopRequested, lastGtk};
    RetrySettings settings;
    testing::ScriptedClock clock;
    RunSignals fromWindow;
    testing::ScriptedPrompts prompts;
};

TEST_P(CodeRunTest, EachCodeGetsTheResultsItsAnswersCall) {
    const RunRow& row = GetParam();
    for (int i = 0; i < 5; ++i)
        controls.codeList += (i ? "\r\n" : "") + promosim::DemoCodes()[size_t(i)];
    RecordingObserver observer;
    RetryPolicy policy(settings.timing, clock);

    CodeRun(context, controls, observer, policy, {clock, fromWindow, prompts}).Run();

    EXPECT_EQ(observer.listed.size(), 5u);
    EXPECT_EQ(observer.outcomes, row.outcomes);
    ASSERT_TRUE(observer.summary.has_value());
    const EndFigures figures = EndFigures::Of(*observer.summary);
    EXPECT_EQ(figures.redeemed, row.summary.redeemed);
    EXPECT_EQ(figures.refused, row.summary.refused);
    EXPECT_EQ(figures.notRedeemed, row.summary.notRedeemed);
    EXPECT_EQ(figures.maybeRedeemed, row.summary.maybeRedeemed);
    EXPECT_EQ(figures.stopped, row.summary.stopped);
    EXPECT_EQ(figures.limitReached, row.summary.limitReached);
    EXPECT_TRUE(observer.summary->endLine);
    // Progress starts at none done and counts each finished code once.
    ASSERT_FALSE(observer.progress.empty());
    EXPECT_EQ(observer.progress.front().done, 0u);
    EXPECT_EQ(observer.progress.back().done,
              row.outcomes.size() - (row.summary.stopped || row.summary.limitReached));
    EXPECT_EQ(fromWindow.ActiveRuns(), 0);
    // Each request's wait for its answer ends before the next request goes out.
    size_t requests = 0;
    for (const auto& [index, outcomes] : row.outcomes) requests += outcomes.size();
    ASSERT_GE(observer.awaiting.size(), 2 * requests);
    for (size_t i = 0; i < observer.awaiting.size(); ++i)
        EXPECT_EQ(observer.awaiting[i], i % 2 == 0) << i;
    // Every request went out as the account signed in first.
    const Text alice = AccountOfUin(promosim::AccountOf("alice"));
    ASSERT_FALSE(alice.empty());
    for (const auto& [index, accounts] : observer.accounts)
        for (const Text& account : accounts) EXPECT_EQ(account, alice) << index;
}

const RunRow kRows[] = {
    {"every code redeemed",
     Sim([](promosim::Options&) {}),
     {},
     InWait::Nothing,
     true,
     {{0, {O::Redeemed}},
      {1, {O::Redeemed}},
      {2, {O::Redeemed}},
      {3, {O::Redeemed}},
      {4, {O::Redeemed}}},
     Summary(5, 0, 0)},
    {"too frequent goes again after the wait",
     Sim([](promosim::Options& o) { o.tooFrequentEvery = 2; }),
     {},
     InWait::Nothing,
     false,
     {{0, {O::Redeemed}},
      {1, {O::TooFrequent, O::Redeemed}},
      {2, {O::TooFrequent, O::Redeemed}},
      {3, {O::TooFrequent, O::Redeemed}},
      {4, {O::TooFrequent, O::Redeemed}}},
     Summary(5, 0, 0)},
    {"signed out waits, then the same code goes",
     Sim([](promosim::Options& o) { o.expireAfterCodes = 2; }),
     {},
     InWait::SignIn,
     false,
     {{0, {O::Redeemed}},
      {1, {O::Redeemed}},
      {2, {O::SignedOut, O::Redeemed}},
      {3, {O::Redeemed}},
      {4, {O::SignedOut, O::Redeemed}}},
     Summary(5, 0, 0)},
    {"no answer, then used: maybe redeemed",
     Sim([](promosim::Options& o) { o.handledNoAnswerOnceCodes = {promosim::DemoCodes()[1]}; }),
     {},
     InWait::Nothing,
     false,
     {{0, {O::Redeemed}},
      {1, {O::NoAnswer, O::MaybeRedeemed}},
      {2, {O::Redeemed}},
      {3, {O::Redeemed}},
      {4, {O::Redeemed}}},
     Summary(4, 0, 0, false, false, 1)},
    {"resent by the HTTP layer, then used: maybe redeemed",
     Sim([](promosim::Options&) {}),
     [] {
         promosim::Fault fault;
         fault.handleThenClose = true;
         return fault;
     }(),
     InWait::Nothing,
     false,
     {{0, {O::Redeemed}},
      {1, {O::MaybeRedeemed}},
      {2, {O::MaybeRedeemed}},
      {3, {O::MaybeRedeemed}},
      {4, {O::MaybeRedeemed}}},
     Summary(1, 0, 0, false, false, 4)},
    {"a limit pauses the run; a stop ends it there and the rest are never sent",
     Sim([](promosim::Options& o) { o.redeemLimit = 2; }),
     {},
     InWait::Stop,
     true,
     {{0, {O::Redeemed}}, {1, {O::Redeemed}}, {2, {O::LimitReached}}},
     Summary(2, 0, 3, false, true)},
    {"stop in a back-off wait",
     Sim([](promosim::Options& o) { o.tooFrequentEvery = 2; }),
     {},
     InWait::Stop,
     false,
     {{0, {O::Redeemed}}, {1, {O::TooFrequent}}},
     Summary(1, 0, 4, true)},
    {"stop while waiting for a sign-in",
     Sim([](promosim::Options& o) { o.expireAfterCodes = 1; }),
     {},
     InWait::Stop,
     false,
     {{0, {O::Redeemed}}, {1, {O::SignedOut}}},
     Summary(1, 0, 4, true)},
    {"stop at the question after six too-frequent answers",
     Sim([](promosim::Options& o) { o.minIntervalMs = 1000000; }),
     {},
     InWait::Nothing,
     false,
     {{0, {O::Redeemed}},
      {1,
       {O::TooFrequent, O::TooFrequent, O::TooFrequent, O::TooFrequent, O::TooFrequent,
        O::TooFrequent}}},
     Summary(1, 0, 4, true)},
    {"signed in as someone else: the user is asked and stops",
     Sim([](promosim::Options& o) { o.expireAfterCodes = 1; }),
     {},
     InWait::SignInAsSomeoneElse,
     false,
     {{0, {O::Redeemed}}, {1, {O::SignedOut}}},
     Summary(1, 0, 4, true)},
};

INSTANTIATE_TEST_SUITE_P(Policies, CodeRunTest, ::testing::ValuesIn(kRows), [](const auto& row) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in these names and wants them
    // unique, so two rows must differ in more than punctuation. The cast is needed because isalnum
    // is undefined for negative char values.
    for (const char c : std::string(row.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace luckycode
