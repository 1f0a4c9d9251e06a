// Starting, counting and joining the request worker threads.
#include "http/WorkerRegistry.h"

#include <algorithm>
#include <system_error>

#include "http/HttpWorker.h"

namespace luckycode {

WorkerRegistry::WorkerRegistry(CookieStore& store) : m_store(store) {}

WorkerRegistry::~WorkerRegistry() {
    CancelAndJoinAll();
}

bool WorkerRegistry::Start(const std::shared_ptr<HttpHandOver>& handOver) {
    std::lock_guard lock(m_mutex);
    auto done = std::stable_partition(m_entries.begin(), m_entries.end(), [](const Entry& entry) {
        return !entry.handOver->finished.load();
    });
    for (auto it = done; it != m_entries.end(); ++it) it->thread.join();
    m_entries.erase(done, m_entries.end());
    try {
        // The thread holds its own reference: the hand-over outlives an abandoned wait.
        std::thread thread([handOver, &store = m_store] {
            HttpWorker(*handOver, store);
            handOver->finished.store(true);
        });
        m_entries.push_back({std::move(thread), handOver});
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

int WorkerRegistry::Live() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [](const Entry& entry) { return !entry.handOver->finished.load(); }));
}

void WorkerRegistry::CancelAndJoinAll() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries.swap(m_entries);
    }
    for (Entry& entry : entries) entry.handOver->Cancel();
    for (Entry& entry : entries)
        if (entry.thread.joinable()) entry.thread.join();
}

}  // namespace luckycode
