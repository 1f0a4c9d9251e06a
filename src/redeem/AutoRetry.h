// What a run with "自动重试" on needs beyond the window's controls; the window owns it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "core/WaitWithEvents.h"
#include "redeem/RetryBackOff.h"
#include "redeem/RunResults.h"
#include "text/Text.h"

namespace luckycode {

// Lives on the window's thread as long as the window. The window sets the flags and calls
// `waker->Wake()` after each; the run reads and resets them.
struct AutoRetry {
    bool enabled = false;  // off when the window opens; never saved
    RetryTiming timing;

    // Uniform in [0, 1]; the jitter of each wait.
    std::function<double()> random = [] {
        static thread_local std::mt19937 engine{std::random_device{}()};
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
    // The clock the waits are reckoned on and the wait itself (WaitWithEvents, with `waker`);
    // tests put in their own so that no wait is slept through.
    std::function<WaitClock::time_point()> now = [] { return WaitClock::now(); };
    std::function<WaitEnd(const std::function<bool()>& done,
                          std::optional<WaitClock::time_point> until,
                          const std::shared_ptr<WaitWaker>& waker)>
        wait = WaitWithEvents;

    // Ends a wait early so that the run looks at the flags: stop, a press of the exchange
    // button, a new cookie, an answer to the question.
    std::shared_ptr<WaitWaker> waker = std::make_shared<WaitWaker>();

    int activeRuns = 0;             // retrying runs going on (one, or none)
    bool cookiesChanged = false;    // a cookie arrived (a sign-in, perhaps) since the wait began
    bool goOnRequested = false;     // the exchange button was pressed while a run waited
    std::optional<bool> keepGoing;  // the user's answer to the question after many refusals

    // Shows when the run goes on (none: nothing is awaited any more).
    std::function<void(std::optional<WaitClock::time_point> at)> showResumeTime;
    // Brings the sign-in of the embedded browser to the front.
    std::function<void()> showSignIn;
    // Asks whether to go on after `inARow` "too frequent" answers; the answer goes into
    // keepGoing. closeQuestion takes the question away when the run ends first.
    std::function<void(int inARow)> askToGoOn;
    // Asks whether the codes still to go (and, for `wait.forDraw`, the draw of `wait.code`'s
    // chance) may go to `wait.account`, signed in in place of `wait.previousAccount`; the
    // answer goes into keepGoing.
    std::function<void(const RunWait& wait)> askAboutAccount;
    std::function<void()> closeQuestion;
};

}  // namespace luckycode
