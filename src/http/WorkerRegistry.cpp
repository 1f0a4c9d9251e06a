// Starting, reusing, counting and joining the request worker threads.
#include "http/WorkerRegistry.h"

#include <algorithm>
#include <system_error>

#include "http/CurlHandles.h"

namespace luckycode {

WorkerRegistry::WorkerRegistry(const HttpWorkerShared& shared) : m_shared(shared) {}

WorkerRegistry::~WorkerRegistry() {
    CancelAndJoinAll();
}

void WorkerRegistry::Serve(Worker& worker) {
    // One multi handle for every request of this thread: making one costs a socket pair, and its
    // connection cache keeps the connections to the service open for the next request.
    CurlMulti multi;
    std::unique_lock lock(m_mutex);
    for (;;) {
        worker.wake.wait(lock, [&] { return worker.job || m_stopping; });
        if (!worker.job) break;
        // The thread holds its own reference: the hand-over outlives an abandoned wait.
        const std::shared_ptr<HttpHandOver> job = worker.job;
        lock.unlock();
        HttpWorker(*job, m_shared, multi);
        job->finished.store(true);
        lock.lock();
        // A request handed over while this one was finishing is the next turn's.
        if (worker.job == job) worker.job.reset();
        if (worker.job) continue;
        const auto waiting =
            std::count_if(m_workers.begin(), m_workers.end(),
                          [](const auto& other) { return !other->job && !other->exited; });
        if (m_stopping || waiting > kIdleWorkers) break;
    }
    worker.exited = true;
}

void WorkerRegistry::ReapExited() {
    const auto exited = std::stable_partition(m_workers.begin(), m_workers.end(),
                                              [](const auto& worker) { return !worker->exited; });
    // An exited thread has let go of the mutex for good, so joining it here cannot deadlock.
    for (auto it = exited; it != m_workers.end(); ++it) (*it)->thread.join();
    m_workers.erase(exited, m_workers.end());
}

bool WorkerRegistry::Start(const std::shared_ptr<HttpHandOver>& handOver) {
    std::lock_guard lock(m_mutex);
    ReapExited();
    for (const auto& worker : m_workers) {
        // A thread whose request has answered is as good as waiting: its caller may already be
        // here with the next request while the thread is still leaving the last one.
        if (!worker->exited && (!worker->job || worker->job->Done())) {
            worker->job = handOver;
            worker->wake.notify_one();
            return true;
        }
    }
    auto worker = std::make_unique<Worker>();
    worker->job = handOver;
    try {
        worker->thread = std::thread([this, raw = worker.get()] { Serve(*raw); });
    } catch (const std::system_error&) {
        return false;
    }
    m_workers.push_back(std::move(worker));
    return true;
}

int WorkerRegistry::Live() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(
        m_workers.begin(), m_workers.end(),
        [](const auto& worker) { return worker->job && !worker->job->finished.load(); }));
}

int WorkerRegistry::Threads() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_workers.begin(), m_workers.end(),
                                          [](const auto& worker) { return !worker->exited; }));
}

void WorkerRegistry::CancelAndJoinAll() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto& worker : m_workers) {
            if (worker->job) worker->job->Cancel();
            worker->wake.notify_one();
        }
        workers.swap(m_workers);
    }
    for (const auto& worker : workers) worker->thread.join();
    std::lock_guard lock(m_mutex);
    m_stopping = false;
}

}  // namespace luckycode
