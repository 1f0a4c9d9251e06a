// promo-sim's pacing limits of the redemption endpoint: the minimum interval, the token bucket,
// the rolling window, how they combine, and the limits that change once enough got through.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"

namespace promosim {
namespace {

const char kTooFrequent[] = "您的操作过于频繁，请稍后再试";

// One redemption request: when it goes (milliseconds after the first), from which of two
// sessions, and whether it is to be answered "too frequent".
struct Step {
    int atMs;
    int session;
    bool refused;
};

constexpr bool kRefused = true;
constexpr bool kThrough = false;

// The times leave each limit at least 150 ms either side of every step (the back-to-back steps
// of one time take a few ms in all), so a late wake-up on a loaded machine flips nothing.
struct LimitRow {
    const char* name;
    void (*limits)(Options&);  // on top of no minimum interval
    std::vector<Step> steps;
};

const LimitRow kRows[] = {
    {"the interval counts every attempt, per session",
     [](Options& o) { o.minIntervalMs = 600; },
     {{0, 0, kThrough},
      {400, 0, kRefused},
      {800, 0, kRefused},  // 400 ms after the refused one
      {800, 1, kThrough},
      {1600, 0, kThrough}}},
    {"a bucket lets its burst through, then a token each time one fills",
     [](Options& o) {
         o.bucketRate = 2.5;  // a token every 400 ms
         o.bucketBurst = 3;
     },
     {{0, 0, kThrough},
      {0, 0, kThrough},
      {0, 0, kThrough},
      {0, 0, kRefused},
      {0, 1, kThrough},  // a bucket of its own
      {200, 0, kRefused},
      {600, 0, kThrough},  // 1.5 tokens: the refused ones took none
      {600, 0, kRefused},
      {1000, 0, kThrough},  // the half token left, and one more
      {1000, 0, kRefused}}},
    {"an idle bucket fills up to its burst only",
     [](Options& o) {
         o.bucketRate = 5;
         o.bucketBurst = 2;
     },
     {{0, 0, kThrough},
      {0, 0, kThrough},
      {0, 0, kRefused},
      {1000, 0, kThrough},
      {1000, 0, kThrough},
      {1000, 0, kRefused}}},
    {"a rolling window lets its count through and counts no refused one",
     [](Options& o) {
         o.windowCount = 2;
         o.windowSeconds = 0.6;
     },
     {{0, 0, kThrough},
      {0, 0, kThrough},
      {0, 1, kThrough},  // a window of its own
      {200, 0, kRefused},
      {400, 0, kRefused},
      {800, 0, kThrough},  // 400 ms after a refused one
      {800, 0, kThrough},
      {800, 0, kRefused},
      {1200, 0, kRefused}}},  // rolling: the two of 800 are still inside
    {"a window refusal takes no token",
     [](Options& o) {
         o.windowCount = 1;
         o.windowSeconds = 0.6;
         o.bucketRate = 0.5;
         o.bucketBurst = 2;
     },
     {{0, 0, kThrough},
      {200, 0, kRefused},
      {400, 0, kRefused},
      {800, 0, kThrough},  // the bucket's second token
      {800, 0, kRefused},
      {1600, 0, kRefused}}},  // the window is free, the bucket holds 0.8
    {"a bucket refusal takes no place in the window",
     [](Options& o) {
         o.bucketRate = 1.25;  // a token every 800 ms
         o.bucketBurst = 1;
         o.windowCount = 2;
         o.windowSeconds = 1.4;
     },
     {{0, 0, kThrough}, {300, 0, kRefused}, {1000, 0, kThrough}}},
    {"an interval refusal costs the bucket and the window nothing",
     [](Options& o) {
         o.minIntervalMs = 400;
         o.bucketRate = 0.25;
         o.bucketBurst = 2;
         o.windowCount = 2;
         o.windowSeconds = 5;
     },
     {{0, 0, kThrough},
      {200, 0, kRefused},
      {800, 0, kThrough},
      {1400, 0, kRefused}}},  // both spent: the interval alone would let it through
    {"every Nth request is refused and costs the window nothing",
     [](Options& o) {
         o.tooFrequentEvery = 2;
         o.windowCount = 2;
         o.windowSeconds = 5;
     },
     {{0, 0, kThrough},
      {0, 0, kRefused},
      {0, 0, kThrough},
      {0, 0, kRefused},
      {0, 0, kRefused}}},  // the window's two
    {"past N let through the interval grows by the factor",
     [](Options& o) {
         o.minIntervalMs = 300;
         o.limitChangeAfter = 2;  // the factor as it comes, 2
     },
     {{0, 0, kThrough},
      {150, 0, kRefused},  // not one of the N
      {600, 0, kThrough},
      {1050, 0, kRefused},  // 450 ms: 600 now
      {1800, 0, kThrough}}},
    {"past N let through of all sessions the bucket fills slower",
     [](Options& o) {
         o.bucketRate = 2.5;
         o.bucketBurst = 1;
         o.limitChangeAfter = 2;
         o.limitChangeFactor = 2;  // a token every 800 ms
     },
     {{0, 0, kThrough},
      {0, 1, kThrough},
      {600, 0, kRefused},
      {600, 1, kRefused},
      {1200, 0, kThrough},
      {1200, 0, kRefused}}},
    {"past N let through the window grows by the factor and keeps its count",
     [](Options& o) {
         o.windowCount = 1;
         o.windowSeconds = 0.5;
         o.limitChangeAfter = 1;
         o.limitChangeFactor = 2;
     },
     {{0, 0, kThrough}, {750, 0, kRefused}, {1250, 0, kThrough}, {1250, 0, kRefused}}},
    {"a factor below 1 loosens",
     [](Options& o) {
         o.minIntervalMs = 600;
         o.limitChangeAfter = 1;
         o.limitChangeFactor = 0.5;
     },
     {{0, 0, kThrough}, {450, 0, kThrough}, {550, 0, kRefused}}},
};

class SimLimitsTest : public ::testing::TestWithParam<LimitRow> {};

// "." for a request let through, "R" for one refused.
TEST_P(SimLimitsTest, RefusesTheStepsTheRowSays) {
    const LimitRow& row = GetParam();
    Options options;
    options.minIntervalMs = 0;
    options.validCodes = {};  // a request let through is answered "invalid", every time
    options.retryAfterSeconds = 7;
    row.limits(options);
    PromoSim sim;
    ASSERT_TRUE(sim.Start(options));
    const std::string skeys[] = {sim.CreateSession("first"), sim.CreateSession("second")};
    const std::string url = "http://" + sim.HostPort() + simtest::ExchangeTarget("NOSUCH");

    std::string expected;
    std::string seen;
    std::string sentAt;  // when each went, to tell a slow machine from a fault
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Step& step : row.steps) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(step.atMs));
        sentAt += " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
        simtest::FetchOptions fetch;
        fetch.cookie = "skey=" + skeys[step.session];
        const simtest::Fetched answer = simtest::Fetch(url, fetch);
        ASSERT_EQ(answer.code, CURLE_OK);
        expected += step.refused ? "R" : ".";
        refused += step.refused ? 1 : 0;
        const int ret = simtest::Ret(answer.body);
        seen += ret == 102 ? "R" : ret == 104 ? "." : "?";
        // Whatever limit refuses, the answer is the same.
        if (ret == 102) {
            EXPECT_EQ(simtest::Message(answer.body), kTooFrequent);
            EXPECT_NE(answer.headers.find("Retry-After: 7\r\n"), std::string::npos)
                << answer.headers;
        } else {
            EXPECT_EQ(answer.headers.find("Retry-After"), std::string::npos) << answer.headers;
        }
    }
    EXPECT_EQ(seen, expected) << "sent at ms:" << sentAt;
    // Not signed in is no "too frequent" answer.
    EXPECT_EQ(simtest::Ret(simtest::Fetch(url).body), 101);
    EXPECT_EQ(sim.TooFrequentAnswers(), refused);
}

INSTANTIATE_TEST_SUITE_P(Limits, SimLimitsTest, ::testing::ValuesIn(kRows), [](const auto& row) {
    std::string name;
    for (const char c : std::string(row.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace promosim
