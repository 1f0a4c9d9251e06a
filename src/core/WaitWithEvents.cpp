// Waiting on the window's thread with its events flowing: the one nested loop of the tool.
#include "core/WaitWithEvents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

namespace luckycode {

void WaitWaker::Wake() {
    std::lock_guard lock(m_mutex);
    // Queued to the loop: if the loop is gone first, Qt drops the event with it. By name, so
    // that the event is made and freed inside Qt alone.
    if (m_loop) QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

// Attaches a waker to a running loop for the length of one wait.
class EventWait {
public:
    EventWait(const std::shared_ptr<WaitWaker>& waker, QEventLoop& loop) : m_waker(waker) {
        if (!m_waker) return;
        std::lock_guard lock(m_waker->m_mutex);
        m_waker->m_loop = &loop;
    }
    ~EventWait() {
        if (!m_waker) return;
        std::lock_guard lock(m_waker->m_mutex);
        m_waker->m_loop = nullptr;
    }
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

private:
    std::shared_ptr<WaitWaker> m_waker;
};

WaitEnd WaitWithEvents(const std::function<bool()>& done,
                       std::optional<WaitClock::time_point> deadline,
                       const std::shared_ptr<WaitWaker>& waker) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool timerFired = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timerFired = true;
        loop.quit();
    });
    const EventWait attached(waker, loop);
    for (;;) {
        if (done()) return WaitEnd::Done;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now());
            if (left.count() <= 0) return WaitEnd::TimedOut;
            timer.start(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        }
        timerFired = false;
        loop.exec();
        timer.stop();
        if (timerFired || done()) continue;
        // Neither the timer nor a wake that made the condition true ended the loop: only the
        // application quitting does that, and from now on every exec() returns at once.
        return WaitEnd::Quitting;
    }
}

void RunAsideWithEvents(const std::function<void()>& work) {
    // With no event loop to keep turning (no application, or another thread), there is nothing
    // to wait with.
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto waker = std::make_shared<WaitWaker>();
    std::thread aside([&work, finished, waker] {
        work();
        finished->store(true);
        waker->Wake();
    });
    // A quitting application ends the nested loop early; the work is still waited for.
    while (!finished->load())
        if (WaitWithEvents([&] { return finished->load(); }, std::nullopt, waker) ==
            WaitEnd::Quitting)
            break;
    aside.join();
}

void DelayWithEvents(int ms) {
    if (ms <= 0) return;
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(ms);
    WaitWithEvents([] { return false; }, deadline);
}

}  // namespace luckycode
