// The clock a run's pauses are reckoned on, the wait itself and the jitter's random source:
// what tests replace so that no pause is slept through.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/WaitWithEvents.h"

namespace luckycode {

// The real ones: the steady clock, WaitWithEvents and a random engine.
class PauseClock {
public:
    virtual ~PauseClock() = default;
    virtual WaitClock::time_point Now();
    // Uniform in [0, 1].
    virtual double Random();
    // As WaitWithEvents: until `done()` holds, `until` passes or the application quits.
    virtual WaitEnd Wait(const std::function<bool()>& done,
                         std::optional<WaitClock::time_point> until,
                         const std::shared_ptr<WaitWaker>& waker);
};

}  // namespace luckycode
