// A pause that keeps the window's events flowing.
#include "redeem/DelayWithEvents.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace luckycode {

void DelayWithEvents(int ms) {
    if (ms <= 0) return;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        bool fired = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            fired = true;
            loop.quit();
        });
        timer.start(static_cast<int>(left));
        loop.exec();
        // The loop also ends when the application quits; waiting on would spin.
        if (!fired) return;
    }
}

}  // namespace luckycode
