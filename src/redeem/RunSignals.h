// What the window tells a waiting run, and whether one is waiting.
#pragma once

#include <memory>
#include <optional>

#include "core/WaitWithEvents.h"

namespace luckycode {

// Lives on the window's thread as long as the window. Each signal wakes the run's wait, which
// then looks at it.
class RunSignals {
public:
    // A cookie arrived (a sign-in, perhaps).
    void CookieArrived();
    // The exchange button was pressed while a run waited.
    void GoOnPressed();
    // The user's answer to the run's question: go on, or stop.
    void Answer(bool keepGoing);
    // The stop button or the window closing: the run looks at its stop flag.
    void Wake();

    // Retrying runs going on (one, or none); a press then goes to the run.
    int ActiveRuns() const { return m_activeRuns; }
    // Whether the run waits now in a wait that a press of the exchange button ends.
    bool Waiting() const { return m_waiting > 0; }

    // The run's side.
    void RunStarted() { ++m_activeRuns; }
    void WaitStarted() { ++m_waiting; }
    void WaitEnded() { --m_waiting; }
    void RunEnded() { --m_activeRuns; }
    bool CookiePending() const { return m_cookieArrived; }
    bool GoOnPending() const { return m_goOnPressed; }
    void ClearCookie() { m_cookieArrived = false; }
    void ClearGoOn() { m_goOnPressed = false; }
    void AwaitAnswer() { m_answer.reset(); }
    const std::optional<bool>& ReceivedAnswer() const { return m_answer; }
    const std::shared_ptr<WaitWaker>& Waker() const { return m_waker; }

private:
    std::shared_ptr<WaitWaker> m_waker = std::make_shared<WaitWaker>();
    int m_activeRuns = 0;
    int m_waiting = 0;
    bool m_cookieArrived = false;
    bool m_goOnPressed = false;
    std::optional<bool> m_answer;
};

}  // namespace luckycode
