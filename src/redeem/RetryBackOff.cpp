// How long a run waits before it sends a code again that the service found too frequent.
#include "redeem/RetryBackOff.h"

#include <algorithm>
#include <cmath>

namespace luckycode {

using std::chrono::milliseconds;

milliseconds TooFrequentWait(const RetryTiming& timing, int inARow,
                             std::optional<milliseconds> retryAfter, double random) {
    const milliseconds asked =
        std::min(retryAfter.value_or(milliseconds(0)), timing.longestRetryAfter);
    // The service's own figure is taken as it is: a short one is not stretched to a minute.
    double wait = double(retryAfter ? asked.count() : timing.shortestWait.count());
    // Doubling stops at the longest wait; the exponent is bounded so that it cannot overflow.
    for (int i = 1; i < std::min(inARow, 64) && wait < double(timing.longestWait.count()); ++i)
        wait *= 2;
    wait = std::min(wait, double(timing.longestWait.count()));
    // Upwards only: a client that waits less than asked is refused again.
    wait *= 1.0 + timing.jitter * std::clamp(random, 0.0, 1.0);
    wait = std::min(wait, double(timing.longestWait.count()));
    return std::max(milliseconds(std::llround(wait)), asked);
}

}  // namespace luckycode
