// The one wait of the tool: its condition, its deadline, a wake from another thread, the
// application quitting, and the pause built on it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "core/WaitWithEvents.h"
#include "support/TimingMargin.h"

namespace luckycode {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::Margin;

// The condition takes precedence over the deadline: with a deadline 5 ms in the past, a condition
// that holds still gives Done, and only one that fails gives TimedOut.
TEST(WaitWithEvents, EndsByConditionOrDeadline) {
    struct Row {
        const char* name;
        bool holds;
        int deadlineMs;
        WaitEnd expected;
    };
    const Row rows[] = {
        {"condition holds at once", true, 1000, WaitEnd::Done},
        {"condition holds, deadline already past", true, -5, WaitEnd::Done},
        {"condition never holds", false, 40, WaitEnd::TimedOut},
        {"deadline already past", false, 0, WaitEnd::TimedOut},
    };
    for (const Row& row : rows) {
        const auto start = Clock::now();
        const WaitEnd end =
            WaitWithEvents([&] { return row.holds; }, start + milliseconds(row.deadlineMs));
        const auto took = Clock::now() - start;
        EXPECT_EQ(end, row.expected) << row.name;
        // Only a timed-out wait has a least duration; a condition that holds may end it earlier.
        if (row.expected == WaitEnd::TimedOut) {
            EXPECT_GE(took, milliseconds(row.deadlineMs)) << row.name;
        }
        // A negative deadline counts as zero here, so the row with -5 is allowed just the margin.
        EXPECT_LT(took, milliseconds(std::max(row.deadlineMs, 0)) + Margin(milliseconds(50)))
            << row.name;
    }
}

// The wait has no deadline, so it ends through the worker's wake, while a timer on the waiting
// thread shows that events are still dispatched.
TEST(WaitWithEvents, AnotherThreadWakesItAndEventsFlowMeanwhile) {
    auto waker = std::make_shared<WaitWaker>();
    std::atomic<bool> ready{false};
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // Taken before the worker starts its 200 ms, which may begin before this thread goes on.
    const auto start = Clock::now();
    std::thread worker([&] {
        std::this_thread::sleep_for(milliseconds(200));
        // Set before the wake, so that the waiting thread finds the condition true when it checks
        // again.
        ready = true;
        waker->Wake();
    });
    const WaitEnd end = WaitWithEvents([&] { return ready.load(); }, std::nullopt, waker);
    const auto took = Clock::now() - start;
    worker.join();
    EXPECT_EQ(end, WaitEnd::Done);
    EXPECT_GE(took, milliseconds(200));
    EXPECT_LT(took, milliseconds(200) + Margin(milliseconds(100)));
    // About 20 ticks fit into 200 ms; half of them are enough, which leaves room for a loaded
    // machine.
    EXPECT_GE(ticks, 10) << "a 10 ms timer keeps firing during the wait";
    // A wake after the wait is over goes nowhere.
    waker->Wake();
    // Dispatches whatever the late wake may have queued, so trouble from it would show within this
    // test.
    QCoreApplication::processEvents();
}

// The outer wait runs nested inside the application's loop, which is why it is started from a
// timer. The quit comes 20 ms into it.
TEST(WaitWithEvents, EndsWhenTheApplicationQuits) {
    std::optional<WaitEnd> outer;
    std::optional<WaitEnd> afterQuit;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        outer = WaitWithEvents([] { return false; }, std::nullopt);
        // Once quitting, a further wait returns at once instead of spinning or blocking.
        afterQuit = WaitWithEvents([] { return false; }, Clock::now() + std::chrono::hours(1));
    });
    // Runs the handler above and returns after the exit call, when both results have been stored.
    QCoreApplication::exec();
    EXPECT_EQ(outer, WaitEnd::Quitting);
    EXPECT_EQ(afterQuit, WaitEnd::Quitting);
}

// Work aside runs on a thread of its own while the caller's events flow, and is over when the
// call returns.
TEST(RunAsideWithEvents, TheWorkRunsElsewhereWhileEventsFlow) {
    std::atomic<bool> release{false};
    std::thread::id workedOn;
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Events are dispatched while the work waits for them: it ends only after a few.
        if (++beats == 3) release = true;
    });
    beat.start(1);
    bool done = false;
    RunAsideWithEvents([&] {
        workedOn = std::this_thread::get_id();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done = true;
    });
    beat.stop();
    EXPECT_TRUE(done);
    EXPECT_GE(beats, 3);
    EXPECT_NE(workedOn, std::this_thread::get_id());
}

TEST(DelayWithEvents, LastsAtLeastThePaceAndDispatchesEvents) {
    for (int ms : {1, 30, 250}) {
        int ticks = 0;
        QTimer ticker;
        // Coarse timers may drift by some percent; the precise type keeps the tick count
        // dependable.
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        const auto start = Clock::now();
        DelayWithEvents(ms);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, milliseconds(ms)) << ms;
        EXPECT_LT(took, milliseconds(ms) + Margin(milliseconds(50))) << ms;
        // For 250 ms this asks for 250 / 10 - 5 = 20 ticks. The shorter pauses hold too few ticks
        // to count.
        if (ms >= 250) {
            EXPECT_GE(ticks, ms / 10 - 5) << "a 10 ms timer keeps firing";
        }
    }
}

// A pause of zero or less must return without running the event loop at all, so a timer already
// due stays pending.
TEST(DelayWithEvents, NoPauseDispatchesNothing) {
    for (int ms : {0, -5}) {
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        DelayWithEvents(ms);
        EXPECT_FALSE(ran) << ms;
        // Runs the pending timer, which shows that it was waiting all along, and does so while the
        // variable it writes to still exists.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
}

// The handler starts at about 10 ms and lasts 200, so the outer 50 ms pause ends near 210 ms. Its
// own deadline has passed by then and no further 50 ms are added.
TEST(DelayWithEvents, AHandlerOutlastingThePauseEndsItOnReturn) {
    // A nested handler that runs longer than the pause: the pause returns right after it.
    QTimer::singleShot(10, [] { DelayWithEvents(200); });
    const auto start = Clock::now();
    DelayWithEvents(50);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, milliseconds(200));
    EXPECT_LT(took, milliseconds(200) + Margin(milliseconds(60)));
}

}  // namespace
}  // namespace luckycode
