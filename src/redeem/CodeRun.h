// One redemption run: the loop over the listed codes, the one place that sends, waits and
// decides, handing a typed result per step to its observer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/ToolContext.h"
#include "core/WaitWithEvents.h"
#include "redeem/AutoRetry.h"
#include "redeem/RunPolicy.h"
#include "redeem/RunResults.h"

namespace luckycode {

// Lives on the stack of the exchange button's handler; a press during a plain run starts a
// second one inside it. `retry` (the window's, for waits and questions) is needed by a policy
// that waits; the plain run goes without.
class CodeRun {
public:
    CodeRun(ToolContext& context, RunObserver& observer, RunPolicy& policy,
            AutoRetry* retry = nullptr);
    CodeRun(const CodeRun&) = delete;
    CodeRun& operator=(const CodeRun&) = delete;

    // Takes the list from the code box and runs it to its end, a stop, a limit or the window
    // closing. Handlers of the window run inside it.
    void Run();

private:
    enum class Waited { Due, GoOn, Condition, Stopped };

    std::vector<Text> TakeList(int& repeated, int& empty);
    bool Redeem(size_t index);  // false: the run ends
    bool Draw(size_t index, Text account);
    bool WaitToSendAgain(const Text& code, std::chrono::milliseconds wait);
    bool WaitForSignIn(const Text& code);
    bool AskToGoOn(int inARow);
    bool SameAccountOrAllowed(size_t index);
    // Shows `wait`, puts the question through `ask` and waits for the answer; false when the
    // run is to end.
    bool Ask(const RunWait& wait, const std::function<void()>& ask);
    Waited WaitFor(std::optional<WaitClock::time_point> until,
                   const std::function<bool()>& condition);
    bool Stopped() const;
    void Progress();
    RunSummary Summary() const;

    ToolContext& m_context;
    RunObserver& m_observer;
    RunPolicy& m_policy;
    AutoRetry* m_retry;

    std::vector<Text> m_codes;
    std::vector<std::optional<CodeOutcome>> m_outcomes;  // each code's latest; none: never sent
    std::set<Text> m_unanswered;  // codes with a request that had no answer in this run
    Text m_account;               // the account the run's codes went to
    bool m_limitReached = false;
    size_t m_done = 0;
    WaitClock::time_point m_started;
};

}  // namespace luckycode
