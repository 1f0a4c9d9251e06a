// How long a run waits before it sends a code again that the service found too frequent.
#pragma once

#include <chrono>
#include <optional>

#include "text/Text.h"

namespace luckycode {

struct RetryTiming {
    std::chrono::milliseconds shortestWait{60 * 1000};
    std::chrono::milliseconds longestWait{15 * 60 * 1000};
    double jitter = 0.2;          // the wait grows by up to this share, never shrinks
    int answersBeforeAsking = 6;  // "too frequent" answers in a row before the run asks (0: never)
    std::chrono::milliseconds longestRetryAfter{60 * 60 * 1000};  // a larger Retry-After is cut
};

// The wait after the `inARow`-th "too frequent" answer in a row (1 for the first):
// `retryAfter` when the service gave one (cut to longestRetryAfter), else the shortest wait;
// doubled for each further answer; lengthened by up to `jitter` by `random` (in [0, 1]; 0
// leaves it as it is); at most the longest wait, but never shorter than `retryAfter`.
std::chrono::milliseconds TooFrequentWait(const RetryTiming& timing, int inARow,
                                          std::optional<std::chrono::milliseconds> retryAfter,
                                          double random);

}  // namespace luckycode
