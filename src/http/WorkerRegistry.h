// The request worker threads of one HTTP stack: started, counted, reaped and joined here.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace luckycode {

class CookieStore;
struct HttpHandOver;

class WorkerRegistry {
public:
    explicit WorkerRegistry(CookieStore& store);
    ~WorkerRegistry();  // cancels and joins every worker
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    // Starts a thread running HttpWorker on `handOver`. False when no thread could be started.
    // Joins the threads that have finished since the last call.
    bool Start(const std::shared_ptr<HttpHandOver>& handOver);

    // Workers that have not yet left HttpWorker.
    int Live() const;

    // Cancels every worker and joins every thread.
    void CancelAndJoinAll();

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<HttpHandOver> handOver;
    };
    CookieStore& m_store;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace luckycode
