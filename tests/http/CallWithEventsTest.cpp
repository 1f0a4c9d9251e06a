// Work on a thread of its own while the calling thread's events keep flowing.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <thread>

#include "http/CallWithEvents.h"

namespace luckycode {
namespace {

TEST(CallWithEvents, ReturnsTheResultWhileEventsAreDispatched) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const std::thread::id caller = std::this_thread::get_id();
    // Written by the worker and read only after CallWithEvents has returned, when the work is
    // done.
    std::thread::id ranOn;
    const Text result = CallWithEvents([&] {
        ranOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Text("done");
    });
    EXPECT_EQ(result, "done");
    EXPECT_NE(ranOn, caller);
    // The 300 ms sleep has room for about 30 ticks; asking for half leaves a margin for a busy
    // machine. A blocked event loop would give none.
    EXPECT_GE(ticks, 15) << "a 10 ms timer keeps firing during the call";
}

TEST(CallWithEvents, SmallAnswersAreDecodedRightHere) {
    // Static, so that the lambda can write to it without a capture.
    static std::thread::id ranOn;
    const auto decode = [](Bytes answer) {
        ranOn = std::this_thread::get_id();
        return Text(std::to_string(answer.size()));
    };
    EXPECT_EQ(DecodeAnswer(Bytes(100, 'x'), decode), "100");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The limit itself already counts as large: an answer of exactly kLargeAnswerBytes is decoded
    // on another thread.
    EXPECT_EQ(DecodeAnswer(Bytes(kLargeAnswerBytes, 'x'), decode),
              std::to_string(kLargeAnswerBytes));
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace luckycode
