// The clock a run's pauses are reckoned on, the wait itself and the jitter's random source.
#include "redeem/PauseClock.h"

#include <random>

namespace luckycode {

WaitClock::time_point PauseClock::Now() {
    return WaitClock::now();
}

double PauseClock::Random() {
    static thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

WaitEnd PauseClock::Wait(const std::function<bool()>& done,
                         std::optional<WaitClock::time_point> until,
                         const std::shared_ptr<WaitWaker>& waker) {
    return WaitWithEvents(done, until, waker);
}

}  // namespace luckycode
