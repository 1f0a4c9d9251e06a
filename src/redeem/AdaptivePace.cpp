// "自动调速": the pace a retrying run learns from the service's answers.
#include "redeem/AdaptivePace.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace luckycode {

namespace {

constexpr double kSearchStep = 0.93;    // each accepted answer before the first refusal
constexpr double kSettleStep = 0.98;    // each accepted answer after it
constexpr double kBackOff = 1.8;        // above the refused pace when the limit tightened
constexpr double kAboveRefused = 1.05;  // the floor above a pace the service refused
constexpr double kHeldMargin = 1.02;    // a held pace refused again goes at least this much up
constexpr int kSoonAfter = 20;          // a refusal within this many accepted of the last one
constexpr int kHeldBeforeTrying = 200;  // accepted at a held pace before a shorter one is tried
constexpr double kTryStep = 0.98;
constexpr int kSettledBeforeProbing = 10;  // accepted at the floor before its middle is tried
// An interval counts in the stretch at the limit when it is no longer than the mean by this.
constexpr double kAtLimitSlack = 1.03;

double MsOf(WaitClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

AdaptivePace::AdaptivePace(Ms start, Ms longest)
    : m_longest(double(std::max(longest, kShortest).count())) {
    m_floor = double(kShortest.count());
    m_pace = Clamped(double(start.count()));
}

double AdaptivePace::Clamped(double ms) const {
    return std::clamp(ms, double(kShortest.count()), m_longest);
}

AdaptivePace::Ms AdaptivePace::Pace() const {
    return Ms(std::llround(m_pace));
}

std::optional<AdaptivePace::Clock::time_point> AdaptivePace::NextSendAt() const {
    if (!m_lastSent) return m_retryAt;
    Clock::time_point at = *m_lastSent + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double, std::milli>(m_pace));
    if (m_retryAt) at = std::max(at, *m_retryAt);
    if (at < m_spacedUntil) at = std::max(at, *m_lastSent + m_spacing);
    return at;
}

void AdaptivePace::Sent(Clock::time_point at) {
    m_sentBefore = m_lastSent;
    m_lastSent = at;
}

void AdaptivePace::Accepted() {
    if (m_sentBefore) m_accepted.push_back(MsOf(*m_lastSent - *m_sentBefore));
    m_refusedInARow = 0;
    ++m_acceptedSinceRefusal;
    switch (m_phase) {
        case Phase::Searching:
            m_pace = Clamped(std::max(m_floor, m_pace * kSearchStep));
            break;
        case Phase::Settling:
            m_pace = Clamped(std::max(m_floor, m_pace * kSettleStep));
            if (m_pace > m_floor) break;
            if (++m_held < kSettledBeforeProbing) break;
            m_held = 0;
            if (m_probedFrom) {
                // The shorter floor held: it is the pace.
                m_probedFrom.reset();
                m_phase = Phase::Holding;
            } else if (m_refusedFirst < m_floor) {
                m_probedFrom = m_floor;
                m_floor = m_pace = Clamped((m_floor + m_refusedFirst) / 2);
            }
            break;
        case Phase::Holding:
            if (++m_held >= kHeldBeforeTrying) {
                m_held = 0;
                m_pace = Clamped(m_pace * kTryStep);
            }
            break;
    }
}

double AdaptivePace::RateAtLimit(const std::vector<double>& intervals) {
    const double mean =
        std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(intervals.size());
    const auto from = std::find_if(intervals.begin(), intervals.end(),
                                   [&](double x) { return x <= mean * kAtLimitSlack; });
    const auto count = double(intervals.end() - from);
    if (count < 2) return mean;
    // The refused request ends the stretch: it counts half, as the service let part of its
    // interval pass.
    return std::accumulate(from, intervals.end(), 0.0) / (count - 0.5);
}

void AdaptivePace::Refused(Clock::time_point answeredAt, std::optional<Ms> retryAfter) {
    if (retryAfter && retryAfter->count() > 0) {
        m_retryAt = answeredAt + *retryAfter;
        m_spacing = *retryAfter;
        m_spacedUntil = answeredAt + 2 * *retryAfter;
    }
    const double refused = m_sentBefore ? MsOf(*m_lastSent - *m_sentBefore) : m_pace;
    std::vector<double> intervals;
    intervals.swap(m_accepted);
    ++m_refusedInARow;
    m_held = 0;
    const bool soonAfter = m_phase == Phase::Holding && m_acceptedSinceRefusal < kSoonAfter;
    m_acceptedSinceRefusal = 0;

    if (m_probedFrom) {
        // The middle was too short: back to the floor that held, and hold it.
        m_floor = m_pace = *m_probedFrom;
        m_probedFrom.reset();
        m_phase = Phase::Holding;
        return;
    }
    if (m_refusedInARow >= 2 || soonAfter) {
        // The limit tightened: well above what it refused, then search again from there.
        m_floor = Clamped(std::max(m_pace, refused) * kAboveRefused);
        m_pace = Clamped(m_floor * kBackOff);
        m_phase = Phase::Searching;
        return;
    }
    if (m_phase == Phase::Searching) {
        // After the quick start: the rate it accepted so far, never shorter than the last
        // interval it accepted.
        const double sum = std::accumulate(intervals.begin(), intervals.end(), 0.0);
        const double rate = intervals.empty() ? m_pace : sum / (double(intervals.size()) + 0.5);
        m_floor = Clamped(intervals.empty() ? m_pace : intervals.back());
        m_refusedFirst = refused;
        m_pace = Clamped(std::max(m_floor, rate));
        m_phase = Phase::Settling;
        return;
    }
    intervals.push_back(refused);
    const double atLimit = RateAtLimit(intervals);
    m_floor =
        Clamped(std::max(m_phase == Phase::Holding ? m_floor * kHeldMargin : m_floor, atLimit));
    m_pace = m_floor;
    m_phase = Phase::Holding;
}

}  // namespace luckycode
