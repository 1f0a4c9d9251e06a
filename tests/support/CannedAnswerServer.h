// A loopback server that answers one path with whatever body the test sets: for answers the
// simulated service would never give.
#pragma once

#include <httplib.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace luckycode::testing {

class CannedAnswerServer {
public:
    // Answers GET and POST of `path` on a free port of 127.0.0.1 until destroyed.
    explicit CannedAnswerServer(const std::string& path) {
        const auto answer = [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            ++m_requests;
            response.set_content(m_answers.front(), "application/json");
            if (m_answers.size() > 1) m_answers.pop_front();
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

    void SetAnswer(std::string body) { SetAnswers({std::move(body)}); }
    // One answer a request, in turn; the last one answers every further request.
    void SetAnswers(std::vector<std::string> bodies) {
        std::lock_guard lock(m_mutex);
        m_answers.assign(bodies.begin(), bodies.end());
        if (m_answers.empty()) m_answers.emplace_back();
    }
    int Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // "127.0.0.1:PORT"
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::mutex m_mutex;
    std::deque<std::string> m_answers{std::string()};
    int m_requests = 0;
    int m_port = 0;
    std::thread m_serving;
};

}  // namespace luckycode::testing
