// Heavy work on a thread of its own while the window's events keep flowing.
#include "http/CallWithEvents.h"

#include <QEventLoop>
#include <QPointer>
#include <memory>
#include <mutex>
#include <thread>

namespace luckycode {

namespace {

struct Call {
    std::mutex mutex;
    bool done = false;
    Text result;
    QPointer<QEventLoop> loop;
};

}  // namespace

Text CallWithEvents(std::function<Text()> job) {
    auto call = std::make_shared<Call>();
    QEventLoop loop;
    call->loop = &loop;
    std::thread worker([call, job = std::move(job)] {
        Text result = job();
        std::lock_guard lock(call->mutex);
        call->result = std::move(result);
        call->done = true;
        // Queued by name: the event is made and freed inside Qt alone.
        if (call->loop) QMetaObject::invokeMethod(call->loop.data(), "quit", Qt::QueuedConnection);
    });
    for (;;) {
        {
            std::lock_guard lock(call->mutex);
            if (call->done) break;
        }
        loop.exec();
        std::lock_guard lock(call->mutex);
        // Ended by something else than the worker: the application is quitting and every
        // further exec() would return at once, so the rest is waited for by joining.
        if (!call->done) break;
    }
    {
        std::lock_guard lock(call->mutex);
        call->loop = nullptr;
    }
    worker.join();
    return std::move(call->result);
}

Text DecodeAnswer(Bytes answer, Text (*decode)(Bytes answer)) {
    if (answer.size() < kLargeAnswerBytes) return decode(std::move(answer));
    return CallWithEvents(
        [answer = std::move(answer), decode]() mutable { return decode(std::move(answer)); });
}

}  // namespace luckycode
