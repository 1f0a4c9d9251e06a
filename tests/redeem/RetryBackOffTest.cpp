// The back-off after "too frequent" and the reading of Retry-After, with the random value and
// the clock given by the test.
#include <gtest/gtest.h>

#include <QDateTime>
#include <algorithm>
#include <random>

#include "redeem/RetryBackOff.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryBackOffTest, WaitDoublesFromTheLongerOfRetryAfterAndAMinuteUpToFifteen) {
    const RetryTiming timing;
    const struct {
        const char* name;
        int inARow;
        std::optional<milliseconds> retryAfter;
        double random;
        milliseconds wait;
    } rows[] = {
        {"first", 1, std::nullopt, 0.5, seconds(60)},
        {"second", 2, std::nullopt, 0.5, seconds(120)},
        {"third", 3, std::nullopt, 0.5, seconds(240)},
        {"fourth", 4, std::nullopt, 0.5, seconds(480)},
        {"fifth reaches the cap", 5, std::nullopt, 0.5, seconds(900)},
        {"sixth stays at the cap", 6, std::nullopt, 0.5, seconds(900)},
        {"far past the cap, no overflow", 1000, std::nullopt, 0.5, seconds(900)},
        {"jitter down 20 %", 1, std::nullopt, 0.0, seconds(48)},
        {"jitter up 20 %", 1, std::nullopt, 1.0, seconds(72)},
        {"jitter never lifts past the cap", 5, std::nullopt, 1.0, seconds(900)},
        {"jitter below the cap", 5, std::nullopt, 0.0, seconds(720)},
        {"Retry-After longer than a minute", 1, seconds(90), 0.5, seconds(90)},
        {"doubled from Retry-After", 2, seconds(90), 0.5, seconds(180)},
        {"jitter never goes below Retry-After", 1, seconds(90), 0.0, seconds(90)},
        {"Retry-After shorter than a minute", 1, seconds(30), 0.5, seconds(60)},
        {"Retry-After of two hours is cut to one", 1, seconds(7200), 0.5, seconds(3600)},
        {"Retry-After of zero", 1, seconds(0), 0.5, seconds(60)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TooFrequentWait(timing, row.inARow, row.retryAfter, row.random), row.wait);
    }
}

TEST(RetryBackOffTest, JitterFromTheRandomSourceSpreadsEachWaitBothWays) {
    const RetryTiming timing;
    std::mt19937 engine(20261217);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int inARow = 1; inARow <= 4; ++inARow) {
        SCOPED_TRACE(inARow);
        const double base = 60000.0 * (1 << (inARow - 1));
        double low = base * 2, high = 0;
        for (int i = 0; i < 200; ++i) {
            const double wait =
                double(TooFrequentWait(timing, inARow, std::nullopt, uniform(engine)).count());
            EXPECT_GE(wait, base * 0.8 - 1);
            EXPECT_LE(wait, base * 1.2 + 1);
            low = std::min(low, wait);
            high = std::max(high, wait);
        }
        EXPECT_LT(low, base * 0.85);
        EXPECT_GT(high, base * 1.15);
    }
}

TEST(RetryBackOffTest, RetryAfterIsReadFromTheLastAnswersHeaders) {
    const auto now = std::chrono::system_clock::time_point(milliseconds(
        QDateTime::fromString("1994-11-06T08:49:37Z", Qt::ISODate).toMSecsSinceEpoch()));
    const struct {
        const char* name;
        Text headers;
        std::optional<milliseconds> retryAfter;
    } rows[] = {
        {"seconds", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\n\r\n", seconds(120)},
        {"name in lower case, blanks", "HTTP/1.1 200 OK\r\nretry-after:   5  \r\n\r\n", seconds(5)},
        {"none", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", std::nullopt},
        {"no headers at all", "", std::nullopt},
        {"not a number or a date", "HTTP/1.1 200 OK\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"negative", "HTTP/1.1 200 OK\r\nRetry-After: -5\r\n\r\n", std::nullopt},
        {"HTTP-date a minute on",
         "HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:50:37 GMT\r\n\r\n", seconds(60)},
        {"HTTP-date passed", "HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n\r\n",
         seconds(0)},
        {"after a redirect, the last answer's",
         "HTTP/1.1 302 Found\r\nRetry-After: 10\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\n"
         "Retry-After: 20\r\n\r\n",
         seconds(20)},
        {"a redirect's line does not carry over",
         "HTTP/1.1 302 Found\r\nRetry-After: 10\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RetryAfter(row.headers, now), row.retryAfter);
    }
}

}  // namespace
}  // namespace luckycode
