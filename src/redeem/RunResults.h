// What a redemption run hands its observer: one typed result per step, in the order they
// happen.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "draw/Draw.h"
#include "redeem/CodeListCheck.h"
#include "redeem/CodeOutcome.h"

namespace luckycode {

using RunClock = std::chrono::system_clock;

// One redemption request of a code and what came of it.
struct CodeResult {
    size_t index = 0;  // the code's place in the run's list, from 0
    Text code;
    Text message;             // the answer's message as the service worded it, GBK; may be empty
    ClassifiedAnswer answer;  // its outcome and, where there is one, why
    bool failed = false;      // the request itself failed (no answer, or an error status)
    bool sentTwice = false;   // the HTTP layer may have sent the request twice
    std::optional<std::chrono::milliseconds> retryAfter;  // the answer's Retry-After
    Text account;  // the account the session cookies named when it went out
    RunClock::time_point time;
    HttpFailure failure = HttpFailure::None;  // why the request itself failed, typed
};

// A request of a run on its way: the redemption of `code`, or the draw of its chance.
struct RunRequest {
    Text code;
    bool draw = false;
};

// One draw of a run: the chance the code `index` brought.
struct RunDrawResult {
    size_t index = 0;
    DrawResult draw;
    bool signedOut = false;  // the service said the session is gone: the chance is still there
    Text account;            // the account the draw's session cookies named
    Text codeAccount;        // the account the code's own request went to
    RunClock::time_point time;
};

// The waits of a run with "自动重试" on.
enum class WaitKind {
    TooFrequent,         // before `code` goes again; `until` says when
    TryOnceMore,         // `code` had no answer and goes once more after the pace
    SignIn,              // until a new session cookie arrives or the exchange button is pressed
    GoOnQuestion,        // the user is asked after `inARow` "too frequent" answers in a row
    NewAccountQuestion,  // the user is asked before the rest (or a draw) goes to `account`
    RegionNotBound,      // until the exchange button is pressed after binding the region
    LimitReached,        // `account` may redeem no more: until another signs in, or a press
};

struct RunWait {
    WaitKind kind = WaitKind::TooFrequent;
    Text code;
    std::chrono::milliseconds length{0};
    std::optional<RunClock::time_point> until;
    int inARow = 0;
    Text account;          // the account signed in now, for NewAccountQuestion and LimitReached
    Text previousAccount;  // the run's account until then (for a draw: the code's)
    size_t codesLeft = 0;  // the codes not yet done, this one among them
    bool forDraw = false;  // NewAccountQuestion before the draw of `code`'s chance
};

// How a wait ended.
enum class WaitEnding {
    Due,       // its time came, or the answer it waited for
    Stopped,   // the stop button, or the window closing
    Pressed,   // the exchange button: go on now
    SignedIn,  // a new session arrived
};

struct RunProgress {
    size_t done = 0;  // codes finished, whatever their outcome
    size_t total = 0;
    std::chrono::milliseconds left{0};  // about how long the rest will take
    // The pace "自动调速" learned, from one request's start to the next; none without it.
    std::optional<std::chrono::milliseconds> learnedPace;
};

struct RunSummary {
    bool endLine = false;       // the run ends with a line that counts its codes
    bool stopped = false;       // by the user or the window closing
    bool limitReached = false;  // the service said the account may redeem no more
    OutcomeTally tally;  // each code of the list by its latest outcome, those never sent apart
    // What "复制未兑换的码" copies at the end, earlier runs' codes in this window among them.
    size_t unredeemedInAll = 0;
};

// Told every step of a run, on the window's thread, while the run goes on, each result right
// after the record was told it: handlers of the window may run in between.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The run's list (`list.codes`), and what the check found in the box's lines.
    virtual void RunStarted(const CheckedCodeList& list) = 0;
    // A request went out (none: its answer came, or it failed); the window shows what it waits
    // for when that takes long.
    virtual void Awaiting(const std::optional<RunRequest>& request) = 0;
    virtual void CodeAnswered(const CodeResult& result) = 0;
    virtual void DrawAnswered(const RunDrawResult& result) = 0;
    // The draw of the code `index` was not sent, as the run was stopped first: its chance stays
    // with `account`.
    virtual void DrawNotSent(size_t index, const Text& code, const Text& account) = 0;
    virtual void WaitStarted(const RunWait& wait) = 0;
    virtual void WaitEnded(const RunWait& wait, WaitEnding ending) = 0;
    virtual void Progressed(const RunProgress& progress) = 0;
    // The learned pace changed to `pace`.
    virtual void PaceChanged(std::chrono::milliseconds pace) { (void)pace; }
    virtual void RunEnded(const RunSummary& summary) = 0;
};

}  // namespace luckycode
