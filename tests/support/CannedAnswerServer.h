// A loopback server that answers one path with whatever body the test sets: for answers the
// simulated service would never give.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>

namespace luckycode::testing {

class CannedAnswerServer {
public:
    // Answers GET and POST of `path` on a free port of 127.0.0.1 until destroyed.
    explicit CannedAnswerServer(const std::string& path) {
        const auto answer = [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            response.set_content(m_answer, "application/json");
        };
        m_server.Get(path, answer);
        m_server.Post(path, answer);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_serving = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~CannedAnswerServer() {
        m_server.stop();
        m_serving.join();
    }
    CannedAnswerServer(const CannedAnswerServer&) = delete;
    CannedAnswerServer& operator=(const CannedAnswerServer&) = delete;

    void SetAnswer(std::string body) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(body);
    }
    // "127.0.0.1:PORT"
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::string m_answer;
    int m_port = 0;
    std::thread m_serving;
};

}  // namespace luckycode::testing
