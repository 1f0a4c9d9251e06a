// One redemption run: the loop over the listed codes, the one place that sends, waits and
// decides, handing a typed result per step to its observer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "core/ToolContext.h"
#include "core/WaitWithEvents.h"
#include "redeem/PauseClock.h"
#include "redeem/RunPolicy.h"
#include "redeem/RunPrompts.h"
#include "redeem/RunResults.h"
#include "redeem/RunSignals.h"

namespace luckycode {

// What a run's waits are reckoned on, are told and show; all outlive the run.
struct RunWaits {
    PauseClock& clock;
    RunSignals& fromWindow;
    RunPrompts& prompts;
};

class RecordSink;

// Lives on the stack of the exchange button's handler; a press during a plain run starts a
// second one inside it. The policy decides after every answer and every draw. `record` is told
// of each request before it goes and of each result before the observer; it is asked what it
// knows of a code's earlier requests.
class CodeRun {
public:
    CodeRun(ToolContext& context, RecordSink& record, RunObserver& observer, RunPolicy& policy,
            RunWaits waits);
    CodeRun(const CodeRun&) = delete;
    CodeRun& operator=(const CodeRun&) = delete;

    // Takes the list from the code box and runs it to its end, a stop, a limit or the window
    // closing. Handlers of the window run inside it.
    void Run();

private:
    enum class Waited { Due, GoOn, Condition, Stopped };

    CheckedCodeList TakeList();
    bool Redeem(size_t index);  // false: the run ends
    // The user's pace before a request. False when it was stopped in it, for a policy whose stop
    // ends every wait.
    bool Pace();
    // The learned pace when the policy learns one, else the user's.
    std::chrono::milliseconds CurrentPace() const;
    // How long from now the pace holds the next request back: what is left of the learned pace
    // since the last request went, else the user's whole pace (read anew each time).
    std::chrono::milliseconds PaceLeft() const;
    // Tells the observer of a learned pace that changed.
    void ShowLearnedPace();
    bool Draw(size_t index, const Text& codeAccount);
    // The draw of code `index`'s chance will not be sent: the chance stays with `codeAccount`.
    void DrawNotSent(size_t index, const Text& codeAccount);
    bool WaitToSendAgain(const Text& code, std::chrono::milliseconds wait);
    bool TryOnceMore(const Text& code);
    bool WaitForSignIn(const Text& code);
    bool WaitForRegion(const Text& code);
    bool WaitForOtherAccount(const Text& code, const Text& account);
    // Shows `wait` and the sign-in, then waits until another session cookie than the one before
    // arrives, the exchange button is pressed or the run is stopped; false for a stop.
    bool PauseForSession(const RunWait& wait);
    bool AskToGoOn(int inARow);
    bool SameAccountOrAllowed(size_t index);
    // A draw is sent only when the policy lets it after a stop and on another account.
    bool DrawAllowed(size_t index, const Text& codeAccount);
    // Before the draw of code `index`, whose request went to `codeAccount`.
    bool DrawAccountAllowed(size_t index, const Text& codeAccount);
    // True when `now` is `expected` (or either is unknown); otherwise asks the user whether the
    // rest of the run (and, `forDraw`, the draw of code `index`) may go to `now`.
    bool AccountAllowed(size_t index, const Text& expected, const Text& now, bool forDraw);
    // Shows `wait`, puts the question through `ask` and waits for the answer; false when the
    // run is to end. A press of the exchange button is no answer.
    bool Ask(const RunWait& wait, const std::function<void()>& ask);
    // `pressGoesOn`: a press of the exchange button ends the wait (GoOn); otherwise it is
    // ignored.
    Waited WaitFor(std::optional<WaitClock::time_point> until,
                   const std::function<bool()>& condition, bool pressGoesOn = true);
    bool Stopped() const;
    // Ends the run as a stop does when a request's result could not be kept; always false.
    bool StopForRecord();
    void Progress();
    RunSummary Summary() const;

    ToolContext& m_context;
    RecordSink& m_record;
    RunObserver& m_observer;
    RunPolicy& m_policy;
    RunWaits m_waits;

    std::vector<Text> m_codes;
    std::vector<std::optional<CodeOutcome>> m_outcomes;    // each code's latest; none: never sent
    std::vector<std::optional<size_t>> m_entries;          // each code's latest record entry
    Text m_account;                                        // the account the run's codes went to
    std::optional<std::chrono::milliseconds> m_shownPace;  // the learned pace last told
    bool m_limitReached = false;
    size_t m_done = 0;
    WaitClock::time_point m_started;
};

}  // namespace luckycode
