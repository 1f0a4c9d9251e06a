// The HTTP server of promo-sim: httplib's routing over connections it can cut and wake.
#include "promo-sim/SimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace promosim {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

constexpr int kKeepAliveMs = 5000;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr size_t kKeepAliveMaxCount = 100;

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// One accepted connection as an httplib::Stream. Bytes handed to httplib are kept in
// `head` so the request line and header lines can be logged exactly as they came.
class Connection : public httplib::Stream {
public:
    Connection(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {}

    bool dropped = false;
    std::string head;

    // Waits until the socket is ready for `events`; false on time-out, wake-up or drop.
    bool WaitFor(short events, int timeoutMs) const {
        if (dropped) return false;
        pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        int rc = 0;
        do {
            rc = poll(fds, 2, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0 || fds[1].revents != 0) return false;
        return fds[0].revents != 0;
    }

    bool HasBuffered() const { return m_bufPos < m_buf.size(); }

    bool is_readable() const override { return HasBuffered() || WaitFor(POLLIN, kReadTimeoutMs); }
    bool is_writable() const override { return WaitFor(POLLOUT, kWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (dropped) return -1;
        if (!HasBuffered()) {
            if (!WaitFor(POLLIN, kReadTimeoutMs)) return -1;
            m_buf.resize(4096);
            ssize_t n = 0;
            do {
                n = recv(m_fd, m_buf.data(), m_buf.size(), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                m_buf.clear();
                m_bufPos = 0;
                return n;
            }
            m_buf.resize(static_cast<size_t>(n));
            m_bufPos = 0;
        }
        const size_t count = std::min(size, m_buf.size() - m_bufPos);
        std::copy_n(m_buf.data() + m_bufPos, count, ptr);
        m_bufPos += count;
        if (head.size() < 64 * 1024) head.append(ptr, count);
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (dropped) return -1;
        size_t done = 0;
        while (done < size) {
            if (!WaitFor(POLLOUT, kWriteTimeoutMs)) return -1;
            const ssize_t n = send(m_fd, ptr + done, size - done, kSendFlags);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(m_fd, false, ip, port);
    }
    socket_t socket() const override { return m_fd; }

private:
    int m_fd;
    int m_wakeFd;
    std::string m_buf;
    size_t m_bufPos = 0;
};

thread_local Connection* t_connection = nullptr;

}  // namespace

SimServer::SimServer() {
    int fds[2] = {-1, -1};
    if (pipe(fds) == 0) {
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        m_wakeRead = fds[0];
        m_wakeWrite = fds[1];
    }
}

SimServer::~SimServer() {
    if (m_wakeRead >= 0) close(m_wakeRead);
    if (m_wakeWrite >= 0) close(m_wakeWrite);
}

void SimServer::Wake() {
    // The pipe is never drained: once written it keeps every later poll awake too.
    if (!m_woken.exchange(true) && m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
    }
}

void SimServer::DropCurrentConnection() {
    if (t_connection) t_connection->dropped = true;
}

std::string SimServer::CurrentRawHead() {
    if (!t_connection) return {};
    const std::string& raw = t_connection->head;
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) end = raw.find("\n\n");
    return end == std::string::npos ? raw : raw.substr(0, end);
}

bool SimServer::process_and_close_socket(socket_t sock) {
    Connection connection(sock, m_wakeRead);
    t_connection = &connection;
    bool ok = false;
    for (size_t count = kKeepAliveMaxCount; count > 0 && !m_woken; --count) {
        if (!connection.HasBuffered() && !connection.WaitFor(POLLIN, kKeepAliveMs)) break;
        connection.head.clear();
        bool connectionClosed = false;
        ok = process_request(connection, count == 1, connectionClosed, nullptr);
        if (!ok || connectionClosed || connection.dropped) break;
    }
    t_connection = nullptr;
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

}  // namespace promosim
