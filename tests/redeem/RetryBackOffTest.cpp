// The back-off after "too frequent" and the reading of Retry-After, with the random value and
// the clock given by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "redeem/RetryBackOff.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryBackOffTest, WaitIsRetryAfterOrAMinuteDoubledUpToFifteen) {
    const RetryTiming timing;
    const struct {
        const char* name;
        // Counts from 1, and the first refusal is not doubled yet: the fifth would be 60 * 16 =
        // 960 s, which the cap brings down to 900. At 1000 a plain shift would overflow.
        int inARow;
        // No value and zero are different cases: without a value the minute applies, while zero
        // stays zero, even with jitter.
        std::optional<milliseconds> retryAfter;
        // From 0 to 1, scaled to at most a fifth of the wait: 0.5 turns 60 s into 66 s.
        double random;
        milliseconds wait;
    } rows[] = {
        {"first", 1, std::nullopt, 0.0, seconds(60)},
        {"second", 2, std::nullopt, 0.0, seconds(120)},
        {"third", 3, std::nullopt, 0.0, seconds(240)},
        {"fourth", 4, std::nullopt, 0.0, seconds(480)},
        {"fifth reaches the cap", 5, std::nullopt, 0.0, seconds(900)},
        {"sixth stays at the cap", 6, std::nullopt, 0.0, seconds(900)},
        {"far past the cap, no overflow", 1000, std::nullopt, 0.0, seconds(900)},
        {"jitter up 10 %", 1, std::nullopt, 0.5, seconds(66)},
        {"jitter up 20 %", 1, std::nullopt, 1.0, seconds(72)},
        {"jitter never lifts past the cap", 5, std::nullopt, 1.0, seconds(900)},
        {"Retry-After longer than a minute", 1, seconds(90), 0.0, seconds(90)},
        {"doubled from Retry-After", 2, seconds(90), 0.0, seconds(180)},
        {"Retry-After shorter than a minute is kept", 1, seconds(3), 0.0, seconds(3)},
        {"short Retry-After doubled", 3, seconds(3), 0.0, seconds(12)},
        {"short Retry-After with jitter, upwards", 1, seconds(10), 1.0, seconds(12)},
        {"Retry-After past the cap is still waited", 1, seconds(1200), 1.0, seconds(1200)},
        {"Retry-After of two hours is cut to one", 1, seconds(7200), 0.0, seconds(3600)},
        {"Retry-After of zero: the pace alone", 1, seconds(0), 0.5, seconds(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TooFrequentWait(timing, row.inARow, row.retryAfter, row.random), row.wait);
    }
}

// A client that waits less than asked is refused again: the jitter only ever lengthens.
TEST(RetryBackOffTest, JitterFromTheRandomSourceOnlyLengthensEachWait) {
    const RetryTiming timing;
    // A fixed seed, so a failure can be repeated.
    std::mt19937 engine(20261217);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // Stops at four because the next base, 960 s, lies past the cap; the fourth reaches at most
    // 480 * 1.2 = 576 s.
    for (int inARow = 1; inARow <= 4; ++inARow) {
        SCOPED_TRACE(inARow);
        const double base = 60000.0 * (1 << (inARow - 1));
        // Both start outside the permitted range, so the first wait replaces them.
        double low = base * 2, high = 0;
        for (int i = 0; i < 200; ++i) {
            const double wait =
                double(TooFrequentWait(timing, inARow, std::nullopt, uniform(engine)).count());
            EXPECT_GE(wait, base);
            // The extra millisecond leaves room for rounding to whole milliseconds.
            EXPECT_LE(wait, base * 1.2 + 1);
            low = std::min(low, wait);
            high = std::max(high, wait);
        }
        // The bounds above would also accept a constant wait. These two ask for real spread: for
        // the first refusal, some wait below 63 s and some above 69 s, which 200 draws miss with
        // negligible probability.
        EXPECT_LT(low, base * 1.05);
        EXPECT_GT(high, base * 1.15);
    }
}

}  // namespace
}  // namespace luckycode
