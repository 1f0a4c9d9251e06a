// The pause of the redemption run: long enough, and the window's events keep flowing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "redeem/DelayWithEvents.h"

namespace luckycode {
namespace {

using Clock = std::chrono::steady_clock;

TEST(DelayWithEvents, LastsAtLeastThePaceAndDispatchesEvents) {
    for (int ms : {1, 30, 250}) {
        int ticks = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        const auto start = Clock::now();
        DelayWithEvents(ms);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(ms)) << ms;
        EXPECT_LT(took, std::chrono::milliseconds(ms + 50)) << ms;
        if (ms >= 250) {
            EXPECT_GE(ticks, ms / 10 - 5) << "a 10 ms timer keeps firing";
        }
    }
}

TEST(DelayWithEvents, NoPauseDispatchesNothing) {
    for (int ms : {0, -5}) {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        DelayWithEvents(ms);
        EXPECT_FALSE(ran) << ms;
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
}

TEST(DelayWithEvents, AHandlerOutlastingThePauseEndsItOnReturn) {
    // A nested handler that runs longer than the pause: the pause returns right after it.
    QTimer::singleShot(10, [] { DelayWithEvents(200); });
    const auto start = Clock::now();
    DelayWithEvents(50);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(260));
}

}  // namespace
}  // namespace luckycode
