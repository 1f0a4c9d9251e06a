// A pause that keeps the window's events flowing.
#pragma once

namespace luckycode {

// Waits at least `ms` milliseconds in a nested event loop, dispatching events as they come and
// using no CPU in between. Returns at once for ms <= 0, and early when the application quits.
void DelayWithEvents(int ms);

}  // namespace luckycode
