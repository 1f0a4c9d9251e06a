// "自动调速": the pace a retrying run learns from the service's answers, fast enough to use
// what the service allows and slow enough that it seldom answers "too frequent".
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "core/WaitWithEvents.h"

namespace luckycode {

// Learns a pace from when each redemption request went and whether the service refused it as
// too frequent. The pace is the time from one request's start to the next one's.
//
// The first answers shorten the pace quickly. The first "too frequent" sets it to the rate the
// service accepted over the run so far, and never shorter than the last interval it accepted;
// from then on it shortens in small steps. The next "too frequent" sets the pace to the rate
// the service accepted while it was held at its limit, and the pace is held there. A refusal
// soon after another one, or one right after a refusal, means the limit tightened: the pace
// goes well above the one refused and is searched for again. A held pace is tried a step
// shorter after a long run of accepted requests, so that a limit that loosened is followed.
// Settled at the last interval the first refusal left, the pace tries once the middle between
// it and the interval refused: taken if accepted, given back if not.
// A Retry-After holds the next requests that far apart for as long as it says.
class AdaptivePace {
public:
    using Clock = WaitClock;
    using Ms = std::chrono::milliseconds;

    static constexpr Ms kShortest{100};

    // `start`: the pace to begin with (the user's); `longest`: the most it ever becomes.
    AdaptivePace(Ms start, Ms longest);

    // The pace in use, whole milliseconds.
    Ms Pace() const;
    // When the next request may go; none before the first.
    std::optional<Clock::time_point> NextSendAt() const;

    // A request goes out now.
    void Sent(Clock::time_point at);
    // The service answered the request sent last without refusing it for its rate.
    void Accepted();
    // The service answered the request sent last "too frequent" at `answeredAt`.
    void Refused(Clock::time_point answeredAt, std::optional<Ms> retryAfter);

private:
    enum class Phase { Searching, Settling, Holding };

    double Clamped(double ms) const;
    // The rate of the service at its limit: the mean interval over the end of `intervals` from
    // the first one no longer than their mean (the stretch where requests went faster).
    static double RateAtLimit(const std::vector<double>& intervals);

    double m_pace;     // ms
    double m_floor;    // ms; the pace goes no shorter
    double m_longest;  // ms
    Phase m_phase = Phase::Searching;
    std::optional<Clock::time_point> m_lastSent;
    std::optional<Clock::time_point> m_sentBefore;  // the one before the last, for its interval
    std::vector<double> m_accepted;  // intervals of the requests accepted since the last refusal
    int m_refusedInARow = 0;
    int m_acceptedSinceRefusal = 0;
    int m_held = 0;  // accepted since the pace last changed while held, or since it settled
    // The interval the first refusal cut short: the limit of a service that wants its requests
    // a fixed time apart lies between it and the floor.
    double m_refusedFirst = 0;
    std::optional<double> m_probedFrom;  // the floor before a shorter one is tried while settling
    // A Retry-After: nothing before `retryAt`, and requests `spacing` apart until `spacedUntil`.
    std::optional<Clock::time_point> m_retryAt;
    Ms m_spacing{0};
    Clock::time_point m_spacedUntil{};
};

}  // namespace luckycode
