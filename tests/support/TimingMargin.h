// Margins for tests that bound how long something takes: wider under the sanitizers, whose
// instrumentation makes every step several times slower.
#pragma once

#include <chrono>

namespace luckycode::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kTimingScale = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int kTimingScale = 5;
#else
inline constexpr int kTimingScale = 1;
#endif
#else
inline constexpr int kTimingScale = 1;
#endif

// `margin` as the build under test needs it.
constexpr std::chrono::milliseconds Margin(std::chrono::milliseconds margin) {
    return margin * kTimingScale;
}

}  // namespace luckycode::test
