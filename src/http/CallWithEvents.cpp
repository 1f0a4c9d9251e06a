// Heavy work on a thread of its own while the window's events keep flowing.
#include "http/CallWithEvents.h"

#include <memory>
#include <mutex>
#include <thread>

#include "core/WaitWithEvents.h"

namespace luckycode {

namespace {

struct Call {
    std::mutex mutex;
    bool done = false;
    Text result;
    std::shared_ptr<WaitWaker> waker = std::make_shared<WaitWaker>();

    bool Done() {
        std::lock_guard lock(mutex);
        return done;
    }
};

}  // namespace

Text CallWithEvents(std::function<Text()> job) {
    auto call = std::make_shared<Call>();
    std::thread worker([call, job = std::move(job)] {
        Text result = job();
        std::lock_guard lock(call->mutex);
        call->result = std::move(result);
        call->done = true;
        call->waker->Wake();
    });
    // When the application quits first, the job (which is finite) is waited for by joining.
    WaitWithEvents([&call] { return call->Done(); }, std::nullopt, call->waker);
    worker.join();
    return std::move(call->result);
}

Text DecodeAnswer(Bytes answer, Text (*decode)(Bytes answer)) {
    if (answer.size() < kLargeAnswerBytes) return decode(std::move(answer));
    return CallWithEvents(
        [answer = std::move(answer), decode]() mutable { return decode(std::move(answer)); });
}

}  // namespace luckycode
