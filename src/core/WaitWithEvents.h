// Waiting on the window's thread with its events flowing: the one nested loop of the tool.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QEventLoop;

namespace luckycode {

// Lets another thread end a WaitWithEvents early so that it tests its condition again. Held by
// shared ownership: a thread may call Wake() after the wait is over, which then does nothing.
class WaitWaker {
public:
    // Thread-safe. Call it after making the wait's condition true.
    void Wake();

private:
    friend class EventWait;
    std::mutex m_mutex;
    QEventLoop* m_loop = nullptr;  // set only while a wait runs
};

enum class WaitEnd {
    Done,      // the condition held
    TimedOut,  // the deadline passed first
    Quitting,  // the application is quitting: every further nested loop would return at once
};

using WaitClock = std::chrono::steady_clock;

// Dispatches the calling thread's events in a nested event loop until `done()` holds, `deadline`
// passes (never when not given) or the application quits, using no CPU in between. `done` is
// tested first and whenever the loop wakes: by `waker`, by the timer, or after a nested handler
// returns. A condition that holds when the deadline passes counts as done.
WaitEnd WaitWithEvents(const std::function<bool()>& done,
                       std::optional<WaitClock::time_point> deadline,
                       const std::shared_ptr<WaitWaker>& waker = nullptr);

// Runs `work` on a thread of its own and waits for it with events dispatched, so that a long read
// or write never stands the window still; returns once `work` has returned, even when the
// application quits meanwhile. `work` must touch nothing the window's thread uses while it runs.
// Off the application's thread, or with no application, `work` just runs.
void RunAsideWithEvents(const std::function<void()>& work);

// Waits at least `ms` milliseconds with events dispatched. Returns at once for ms <= 0, and
// early when the application quits.
void DelayWithEvents(int ms);

}  // namespace luckycode
