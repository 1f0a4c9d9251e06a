// What the window tells a waiting run.
#include "redeem/RunSignals.h"

namespace luckycode {

void RunSignals::CookieArrived() {
    // Said before the wake: the waker is only for a wait whose condition may now hold.
    m_cookieArrived = true;
    m_waker->Wake();
}

void RunSignals::GoOnPressed() {
    m_goOnPressed = true;
    m_waker->Wake();
}

void RunSignals::Answer(bool keepGoing) {
    m_answer = keepGoing;
    m_waker->Wake();
}

void RunSignals::Wake() {
    m_waker->Wake();
}

}  // namespace luckycode
