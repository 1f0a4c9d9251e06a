// The delaying proxy: one thread accepts; each connection has a reader and a writer per direction.
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <string>

namespace luckycode::bench {

using Clock = std::chrono::steady_clock;

namespace {

// Opens a blocking connection to a port on loopback. The caller owns the descriptor; on failure it
// is closed here and -1 comes back.
int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Turns off Nagle's algorithm, which could hold back small writes and add a wait on top of the
// intended delay.
void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction of a connection: bytes read from `from` are written to `to` once they are due.
class Pipe {
public:
    Pipe(int from, int to, Clock::duration delay, Clock::time_point notBefore)
        : m_from(from), m_to(to), m_delay(delay), m_notBefore(notBefore) {}

    // Reads on the calling thread and writes on a second one, so waiting for a chunk to fall due
    // never delays the time stamp of the next. Returns once the writer has worked through the
    // queue.
    void Run(const std::atomic<bool>& stopping) {
        std::thread writer([this] { Write(); });
        char buffer[16384];
        for (;;) {
            pollfd wait{m_from, POLLIN, 0};
            // The 100 ms limit lets an idle connection notice the stop flag.
            const int ready = ::poll(&wait, 1, 100);
            if (stopping.load()) break;
            if (ready <= 0) continue;
            const ssize_t got = ::read(m_from, buffer, sizeof buffer);
            if (got <= 0) break;
            // With a delay of 25 ms and m_notBefore at 50 ms, bytes read at 1 ms are due at 75 ms
            // and bytes read at 80 ms at 105 ms. Due times never go backwards, so the front of the
            // queue is always the next to send.
            const Clock::time_point due = std::max(Clock::now(), m_notBefore) + m_delay;
            std::lock_guard lock(m_mutex);
            m_queue.push_back({due, std::string(buffer, static_cast<size_t>(got))});
            m_ready.notify_one();
        }
        {
            std::lock_guard lock(m_mutex);
            // Only marks the end: chunks still queued are sent before the writer leaves.
            m_ended = true;
            m_ready.notify_one();
        }
        writer.join();
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void Write() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return m_ended || !m_queue.empty(); });
            if (m_queue.empty()) break;  // ended and nothing left
            Chunk chunk = std::move(m_queue.front());
            m_queue.pop_front();
            // Released while sleeping and sending, or the reader could not queue new chunks and
            // their delays would add up.
            lock.unlock();
            std::this_thread::sleep_until(chunk.due);
            size_t sent = 0;
            // send may accept only part of a chunk. MSG_NOSIGNAL turns a closed peer into an error
            // return instead of a SIGPIPE that would end the process.
            while (sent < chunk.bytes.size()) {
                const ssize_t n = ::send(m_to, chunk.bytes.data() + sent, chunk.bytes.size() - sent,
                                         MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            lock.lock();
        }
        // The other side sees the end after the bytes before it.
        ::shutdown(m_to, SHUT_WR);
    }

    // Both descriptors are borrowed; the Link closes them.
    int m_from;
    int m_to;
    Clock::duration m_delay;
    Clock::time_point m_notBefore;
    // Guards m_queue and m_ended.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_queue;
    bool m_ended = false;
};

}  // namespace

struct DelayProxy::Link {
    int client = -1;
    int server = -1;
    std::thread up;
    std::thread down;
    // Joins before closing: a closed descriptor's number can be handed out again, and a Pipe still
    // running would then touch another connection.
    ~Link() {
        if (up.joinable()) up.join();
        if (down.joinable()) down.join();
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

DelayProxy::~DelayProxy() {
    Stop();
}

// After a failure the listening socket may still be open; Stop, which the destructor calls, closes
// it.
bool DelayProxy::Start(int targetPort, std::chrono::milliseconds roundTrip) {
    m_targetPort = targetPort;
    m_roundTrip = roundTrip;
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port is left at 0, so the system picks a free one and getsockname reads it back for
    // m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // Started last, when the listening socket and the settings that Accept reads are in place.
    m_acceptor = std::thread([this] { Accept(); });
    return true;
}

void DelayProxy::Accept() {
    for (;;) {
        pollfd wait{m_listen, POLLIN, 0};
        const int ready = ::poll(&wait, 1, 100);
        if (m_stopping.load()) return;
        if (ready <= 0) continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const Clock::time_point accepted = Clock::now();
        // Counted before the target is contacted, so a client's connection counts even if the
        // target refuses.
        ++m_connections;
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = ConnectTo(m_targetPort);
        // Dropping the only reference destroys the Link, which closes the client's socket.
        if (link->server < 0) continue;
        NoDelay(client);
        NoDelay(link->server);
        const auto half = std::chrono::duration_cast<Clock::duration>(m_roundTrip) / 2;
        // The client's connect returned at once on loopback; on a real link its first bytes
        // leave one round trip later (the handshake), then take half a round trip to arrive.
        link->up = std::thread([this, link = link.get(), half, accepted] {
            Pipe(link->client, link->server, half, accepted + 2 * half).Run(m_stopping);
        });
        // The threads hold a plain pointer, leaving ownership to m_links; moving the shared_ptr
        // below does not move the Link. Replies get no earliest time, only half a round trip: 25
        // ms of 50.
        link->down = std::thread([this, link = link.get(), half] {
            Pipe(link->server, link->client, half, Clock::time_point{}).Run(m_stopping);
        });
        std::lock_guard lock(m_mutex);
        m_links.push_back(std::move(link));
    }
}

// Does nothing before Start or on a second call, because m_listen is then negative.
void DelayProxy::Stop() {
    if (m_listen < 0) return;
    m_stopping.store(true);
    // The acceptor goes first, so that no link can be added after the list is cleared.
    if (m_acceptor.joinable()) m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        // Shutting the sockets down wakes the readers at once; clear then destroys the links,
        // whose destructors join the threads. Those threads never take this mutex, so holding it
        // meanwhile cannot deadlock.
        for (const auto& link : m_links) {
            ::shutdown(link->client, SHUT_RDWR);
            ::shutdown(link->server, SHUT_RDWR);
        }
        m_links.clear();
    }
    ::close(m_listen);
    m_listen = -1;
}

}  // namespace luckycode::bench
