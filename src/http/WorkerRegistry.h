// The request worker threads of one HTTP stack: started, handed requests, reaped and joined here.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/HttpWorker.h"

namespace luckycode {

// Every request runs alone on a worker thread. A thread whose request is over waits for the
// next one instead of exiting, because starting a thread costs as much as a whole loopback
// request; up to kIdleWorkers threads wait so, the others exit.
class WorkerRegistry {
public:
    static constexpr int kIdleWorkers = 2;

    explicit WorkerRegistry(const HttpWorkerShared& shared);
    ~WorkerRegistry();  // cancels and joins every worker
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    // Runs HttpWorker on `handOver` on a waiting thread, or on a new one. False when no thread
    // could be started.
    bool Start(const std::shared_ptr<HttpHandOver>& handOver);

    // Requests that have not yet left HttpWorker.
    int Live() const;
    // Threads running a request or waiting for one.
    int Threads() const;

    // Cancels every request and joins every thread.
    void CancelAndJoinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<HttpHandOver> job;  // the request it runs; empty while it waits
        std::condition_variable wake;
        bool exited = false;  // the thread has left its loop and only waits to be joined
    };

    void Serve(Worker& worker);
    // Joins the threads that have exited; m_mutex held.
    void ReapExited();

    HttpWorkerShared m_shared;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopping = false;
};

}  // namespace luckycode
