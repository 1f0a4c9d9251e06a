// The learned pace against limits as services set them, on a clock of the test's own: what it
// reaches of each limit's ceiling, how often it is refused, and how it follows a change.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "redeem/AdaptivePace.h"

namespace luckycode {
namespace {

using Clock = WaitClock;
using Ms = std::chrono::milliseconds;
using Seconds = std::chrono::duration<double>;

// A service's rate limit for one session: whether a request arriving at `at` is accepted.
class Limit {
public:
    virtual ~Limit() = default;
    virtual bool Accepts(double atMs) = 0;
    virtual double CeilingPerSecond() const = 0;
    // From now on every limit's spacing is `factor` times what it was.
    virtual void Stretch(double factor) = 0;
};

// Every attempt counts, refused ones too.
class MinInterval : public Limit {
public:
    explicit MinInterval(double ms) : m_ms(ms) {}
    bool Accepts(double at) override {
        const bool ok = m_last < 0 || at - m_last >= m_ms;
        m_last = at;
        return ok;
    }
    double CeilingPerSecond() const override { return 1000 / m_ms; }
    void Stretch(double factor) override { m_ms *= factor; }

private:
    double m_ms;
    double m_last = -1;
};

class TokenBucket : public Limit {
public:
    TokenBucket(double perSecond, double burst)
        : m_perMs(perSecond / 1000), m_burst(burst), m_tokens(burst) {}
    bool Accepts(double at) override {
        m_tokens = std::min(m_burst, m_tokens + (at - m_at) * m_perMs);
        m_at = at;
        if (m_tokens < 1) return false;
        m_tokens -= 1;
        return true;
    }
    double CeilingPerSecond() const override { return m_perMs * 1000; }
    void Stretch(double factor) override { m_perMs /= factor; }

private:
    double m_perMs;
    double m_burst;
    double m_tokens;
    double m_at = 0;
};

// Refused requests do not count.
class RollingWindow : public Limit {
public:
    RollingWindow(int count, double seconds) : m_count(count), m_ms(seconds * 1000) {}
    bool Accepts(double at) override {
        while (!m_accepted.empty() && m_accepted.front() <= at - m_ms) m_accepted.pop_front();
        if (int(m_accepted.size()) >= m_count) return false;
        m_accepted.push_back(at);
        return true;
    }
    double CeilingPerSecond() const override { return m_count * 1000 / m_ms; }
    void Stretch(double factor) override { m_ms *= factor; }

private:
    int m_count;
    double m_ms;
    std::deque<double> m_accepted;
};

struct RunFigures {
    double ofCeiling = 0;  // codes per second as a share of the limit's ceiling
    int refused = 0;
    // After the change: refusals until the pace first reached the new limit's interval.
    int refusedUntilFollowed = -1;
    Ms shortestPace{1 << 30};
};

struct RunSetup {
    int codes = 300;
    Ms start{1000};
    double answerMs = 3;  // each answer takes this long after its request went
    int changeAfter = 0;  // accepted requests before the limit stretches; 0: never
    double changeFactor = 1.6;
};

// Redeems `setup.codes` codes as the run does: each request waits for the pace, a refused
// code goes again.
RunFigures Redeem(Limit& limit, const RunSetup& setup) {
    AdaptivePace pace(setup.start, Ms(15 * 60 * 1000));
    const Clock::time_point zero{};
    const auto ms = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - zero).count();
    };
    Clock::time_point now = zero + std::chrono::hours(1);
    const double began = ms(now);
    RunFigures figures;
    int accepted = 0;
    bool changed = false;
    bool followed = false;
    double newInterval = 0;
    while (accepted < setup.codes) {
        if (const auto at = pace.NextSendAt(); at && *at > now) now = *at;
        if (setup.changeAfter > 0 && !changed && accepted >= setup.changeAfter) {
            limit.Stretch(setup.changeFactor);
            changed = true;
            figures.refusedUntilFollowed = 0;
            newInterval = 1000 / limit.CeilingPerSecond();
        }
        pace.Sent(now);
        const bool ok = limit.Accepts(ms(now));
        now += std::chrono::microseconds(std::llround(setup.answerMs * 1000));
        if (ok) {
            ++accepted;
            pace.Accepted();
        } else {
            ++figures.refused;
            if (changed && !followed) ++figures.refusedUntilFollowed;
            pace.Refused(now, std::nullopt);
        }
        figures.shortestPace = std::min(figures.shortestPace, pace.Pace());
        if (changed && double(pace.Pace().count()) >= newInterval) followed = true;
    }
    const double seconds = (ms(now) - began) / 1000;
    figures.ofCeiling = setup.codes / seconds / limit.CeilingPerSecond();
    return figures;
}

struct LimitCase {
    const char* name;
    std::function<std::unique_ptr<Limit>()> make;
};

const LimitCase kLimits[] = {
    {"min interval 500 ms", [] { return std::make_unique<MinInterval>(500); }},
    {"bucket 2/s, burst 5", [] { return std::make_unique<TokenBucket>(2, 5); }},
    {"window 10 in 5 s", [] { return std::make_unique<RollingWindow>(10, 5); }},
};

TEST(AdaptivePaceTest, ReachesEachLimitsCeilingAndIsSeldomRefused) {
    for (const LimitCase& limitCase : kLimits) {
        SCOPED_TRACE(limitCase.name);
        const auto limit = limitCase.make();
        const RunFigures figures = Redeem(*limit, {});
        EXPECT_GE(figures.ofCeiling, 0.95);
        EXPECT_LE(figures.refused, 3);  // one per 100 codes
    }
}

TEST(AdaptivePaceTest, FollowsATighterLimitWithinTwoRefusals) {
    for (const LimitCase& limitCase : kLimits) {
        SCOPED_TRACE(limitCase.name);
        const auto limit = limitCase.make();
        RunSetup setup;
        setup.changeAfter = 150;
        const RunFigures figures = Redeem(*limit, setup);
        ASSERT_GE(figures.refusedUntilFollowed, 0);
        EXPECT_LE(figures.refusedUntilFollowed, 2);
    }
}

TEST(AdaptivePaceTest, NeverGoesBelowTheShortestPace) {
    // A service without a limit lets the pace fall as far as it may.
    class NoLimit : public Limit {
        bool Accepts(double) override { return true; }
        double CeilingPerSecond() const override { return 10; }
        void Stretch(double) override {}
    } none;
    RunSetup setup;
    setup.codes = 100;
    const RunFigures figures = Redeem(none, setup);
    EXPECT_EQ(figures.shortestPace, AdaptivePace::kShortest);
    EXPECT_EQ(figures.refused, 0);
}

TEST(AdaptivePaceTest, StartsAtTheGivenPaceAndWaitsForItAfterEachRequest) {
    AdaptivePace pace(Ms(700), Ms(60000));
    EXPECT_EQ(pace.Pace(), Ms(700));
    EXPECT_FALSE(pace.NextSendAt());
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    pace.Sent(t0);
    EXPECT_EQ(pace.NextSendAt(), t0 + Ms(700));
    // Below the shortest pace the user's figure is not taken.
    EXPECT_EQ(AdaptivePace(Ms(0), Ms(60000)).Pace(), AdaptivePace::kShortest);
}

TEST(AdaptivePaceTest, ARefusalRightAfterARefusalBacksOffWellAboveIt) {
    AdaptivePace pace(Ms(500), Ms(60000));
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 5; ++i) {
        pace.Sent(now);
        pace.Accepted();
        now = *pace.NextSendAt();
    }
    pace.Sent(now);
    pace.Refused(now, std::nullopt);
    const Ms afterOne = pace.Pace();
    now = *pace.NextSendAt();
    pace.Sent(now);
    pace.Refused(now, std::nullopt);
    EXPECT_GE(pace.Pace().count(), afterOne.count() * 18 / 10);
}

TEST(AdaptivePaceTest, ARetryAfterHoldsTheNextRequestsApartForAsLongAsItSays) {
    AdaptivePace pace(Ms(300), Ms(60000));
    const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    pace.Sent(t0);
    pace.Accepted();
    const Clock::time_point t1 = t0 + Ms(300);
    pace.Sent(t1);
    pace.Refused(t1 + Ms(5), Ms(2000));
    // The retry goes no sooner than it says.
    const Clock::time_point retry = *pace.NextSendAt();
    EXPECT_GE(retry, t1 + Ms(5) + Ms(2000));
    pace.Sent(retry);
    pace.Accepted();
    // The request after it keeps that spacing while the Retry-After's time lasts...
    const Clock::time_point next = *pace.NextSendAt();
    EXPECT_GE(next, retry + Ms(2000));
    pace.Sent(next);
    pace.Accepted();
    // ...and then the learned pace alone counts.
    EXPECT_EQ(*pace.NextSendAt(), next + pace.Pace());
    EXPECT_LT(pace.Pace(), Ms(2000));
}

}  // namespace
}  // namespace luckycode
