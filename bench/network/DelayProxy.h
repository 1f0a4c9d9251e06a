// A TCP proxy on loopback that delays every byte by half a round trip in each direction, as a
// link to a distant service does; new connections pay their set-up round trip too.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace luckycode::bench {

class DelayProxy {
public:
    DelayProxy() = default;
    ~DelayProxy();  // Stop()
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // Listens on 127.0.0.1 (a free port) and forwards to 127.0.0.1:`targetPort`. False when it
    // cannot listen.
    bool Start(int targetPort, std::chrono::milliseconds roundTrip);
    void Stop();

    int Port() const { return m_port; }
    // Connections accepted since the start or the last reset.
    int Connections() const { return m_connections.load(); }
    void ResetConnections() { m_connections.store(0); }

private:
    struct Link;
    void Accept();

    int m_listen = -1;
    int m_port = 0;
    int m_targetPort = 0;
    std::chrono::milliseconds m_roundTrip{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
};

}  // namespace luckycode::bench
