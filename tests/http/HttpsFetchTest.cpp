// HttpFetch against a site served the way real ones are: plain http answering 301 to https,
// Strict-Transport-Security, Secure session cookies; kept connections; why a request failed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "http/CookieStore.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "http/TrustStore.h"
#include "support/TestCertificates.h"

namespace luckycode {
namespace {

struct Seen {
    std::string scheme;
    std::string method;
    std::string target;
    std::string body;
    std::string cookies;
    int remotePort = 0;
};

// The site: a plain-http server that moves every request to the same address on https, and the
// https server with the pages. Both log what they receive.
class TlsSite {
public:
    bool Start(const testsupport::TestCertificates& certificates) {
        caBundle = certificates.Authority();
        tls = std::make_unique<httplib::SSLServer>(certificates.Certificate().c_str(),
                                                   certificates.Key().c_str());
        if (!tls->is_valid()) return false;
        tls->set_keep_alive_max_count(100);
        plain.set_keep_alive_max_count(100);
        auto page = [this](const httplib::Request& request, httplib::Response& response) {
            Log("https", request);
            if (request.path == "/sts")
                response.set_header("Strict-Transport-Security", request.get_param_value("v"));
            if (request.path == "/login")
                response.set_header("Set-Cookie",
                                    "skey=@secret1; Path=/; Secure; HttpOnly; SameSite=None");
            if (request.path == "/down") {
                response.status = 302;
                response.set_header("Location",
                                    "http://127.0.0.1:" + std::to_string(plainPort) + "/plain");
            }
            if (request.path == "/error") response.status = 500;
            response.set_content(
                "https " + request.method + " " + request.target + " " + request.body,
                "text/plain");
        };
        tls->Get(".*", page);
        tls->Post(".*", page);
        tlsPort = tls->bind_to_any_port("127.0.0.1");

        auto moved = [this](const httplib::Request& request, httplib::Response& response) {
            Log("http", request);
            response.status = 301;
            const std::string host = request.get_header_value("Host");
            response.set_header("Location", "https://" + host.substr(0, host.rfind(':')) + ":" +
                                                std::to_string(tlsPort) + request.target);
            response.set_content("moved", "text/plain");
        };
        plain.Get(".*", moved);
        plain.Post(".*", moved);
        plainPort = plain.bind_to_any_port("127.0.0.1");
        if (tlsPort <= 0 || plainPort <= 0) return false;
        threads.emplace_back([this] { tls->listen_after_bind(); });
        threads.emplace_back([this] { plain.listen_after_bind(); });
        for (int i = 0; i < 500 && !(tls->is_running() && plain.is_running()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return tls->is_running() && plain.is_running();
    }
    ~TlsSite() {
        if (tls) tls->stop();
        plain.stop();
        for (auto& thread : threads) thread.join();
    }

    Text Http(const std::string& target, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(plainPort) + target;
    }
    Text Https(const std::string& target, const std::string& host = "127.0.0.1") const {
        return "https://" + host + ":" + std::to_string(tlsPort) + target;
    }
    std::vector<Seen> Requests(const std::string& scheme) {
        std::lock_guard lock(mutex);
        std::vector<Seen> found;
        for (const Seen& seen : log)
            if (seen.scheme == scheme) found.push_back(seen);
        return found;
    }

    std::string caBundle;
    int tlsPort = 0;
    int plainPort = 0;

private:
    void Log(const std::string& scheme, const httplib::Request& request) {
        std::lock_guard lock(mutex);
        log.push_back({scheme, request.method, request.target, request.body,
                       request.get_header_value("Cookie"), request.remote_port});
    }

    std::unique_ptr<httplib::SSLServer> tls;
    httplib::Server plain;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<Seen> log;
};

class HttpsFetchTest : public ::testing::Test {
protected:
    // One certificate for the suite, made before any test starts a thread.
    static void SetUpTestSuite() {
        certificates = new testsupport::TestCertificates({"localhost"});
    }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(certificates->Made());
        ASSERT_TRUE(site.Start(*certificates));
        stack.SetCaBundle(site.caBundle);
    }

    Bytes Get(Text url, HttpFetchReport* report = nullptr) {
        HttpFetchOptions options;
        options.timeLimit = 20;
        options.report = report;
        return HttpFetch(stack, url, options);
    }
    Bytes Post(Text url, const Bytes& body) {
        HttpFetchOptions options;
        options.method = HttpMethod::Post;
        options.body = body;
        options.timeLimit = 20;
        return HttpFetch(stack, url, options);
    }

    static inline testsupport::TestCertificates* certificates = nullptr;
    TlsSite site;
    HttpStack stack;
};

TEST_F(HttpsFetchTest, AnUpgradeKeepsThePostAndIsRemembered) {
    const std::string target = "/ams/ame/ame.php?ameVersion=0.3";
    EXPECT_EQ(Post(site.Http(target), "g_tk=5381&x=1"), "https POST " + target + " g_tk=5381&x=1");
    ASSERT_EQ(site.Requests("http").size(), 1u);
    const auto https = site.Requests("https");
    ASSERT_EQ(https.size(), 1u);
    EXPECT_EQ(https[0].method, "POST");
    EXPECT_EQ(https[0].body, "g_tk=5381&x=1");

    // From now on the host goes straight to https, a GET and a POST alike.
    EXPECT_EQ(Get(site.Http("/cf/x.php?sKey=AB")), "https GET /cf/x.php?sKey=AB ");
    EXPECT_EQ(Post(site.Http(target), "g_tk=1"), "https POST " + target + " g_tk=1");
    EXPECT_EQ(site.Requests("http").size(), 1u);
    EXPECT_EQ(site.Requests("https").size(), 3u);
}

TEST_F(HttpsFetchTest, ASecureSessionCookieNeverGoesOverPlainHttp) {
    Get(site.Https("/login"));
    EXPECT_EQ(GetUrlCookie(stack.Cookies(), site.Https("/"), "skey"), "@secret1");
    EXPECT_EQ(GetUrlCookie(stack.Cookies(), site.Http("/"), "skey"), "");

    // The host is not yet known to be https: the first request goes out plain, without the
    // cookie, and on https after the upgrade, with it.
    Get(site.Http("/page"));
    const auto plain = site.Requests("http");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].cookies.find("skey"), std::string::npos) << plain[0].cookies;
    const auto https = site.Requests("https");
    ASSERT_EQ(https.size(), 2u);
    EXPECT_EQ(https[1].cookies, "skey=@secret1");
}

TEST_F(HttpsFetchTest, StrictTransportSecurityMakesTheHostHttps) {
    // The plain port's 301 names the https port for that plain port.
    EXPECT_EQ(Get(site.Http("/up", "localhost")), "https GET /up ");
    // Announced by a name, the host is https from now on: from a plain port an upgrade named, to
    // the port it named; from any other plain port, to 443, never to the plain port itself.
    Get(site.Https("/sts?v=max-age%3D600", "localhost"));
    EXPECT_TRUE(stack.KnownHttpsHosts().IsKnown("localhost"));
    EXPECT_EQ(stack.KnownHttpsHosts().Upgrade("http://localhost:8080/after"),
              "https://localhost/after");
    EXPECT_EQ(Get(site.Http("/after", "localhost")), "https GET /after ");
    EXPECT_EQ(site.Requests("http").size(), 1u);

    Get(site.Https("/sts?v=max-age%3D0", "localhost"));
    EXPECT_EQ(stack.KnownHttpsHosts().Upgrade("http://localhost:8080/after"),
              "http://localhost:8080/after");

    // An address is not a host name: its header is ignored (RFC 6797 §8.1).
    Get(site.Https("/sts?v=max-age%3D600"));
    EXPECT_FALSE(stack.KnownHttpsHosts().IsKnown("127.0.0.1"));
}

TEST_F(HttpsFetchTest, HttpsNeverStepsDownToHttp) {
    HttpFetchReport report;
    EXPECT_EQ(Get(site.Https("/down"), &report), "");
    EXPECT_EQ(report.failure, HttpFailure::RedirectRefused);
    EXPECT_EQ(report.status, 302);
    EXPECT_TRUE(site.Requests("http").empty());
}

TEST_F(HttpsFetchTest, ConnectionsAreKeptAcrossRequestsAndRedirects) {
    for (int i = 0; i < 5; ++i) Get(site.Https("/k" + std::to_string(i)));
    Get(site.Http("/upgrade"));  // a redirect hop, then https
    for (int i = 0; i < 5; ++i) Post(site.Http("/p"), "a=1");
    std::set<int> ports;
    for (const Seen& seen : site.Requests("https")) ports.insert(seen.remotePort);
    EXPECT_EQ(site.Requests("https").size(), 11u);
    EXPECT_EQ(ports.size(), 1u) << "https requests came on " << ports.size() << " connections";
}

TEST_F(HttpsFetchTest, TheTrustedCertificatesAreReadOnceForEveryConnection) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each request on a new connection: the server closes it after the answer.
        Text url = site.Https("/c" + std::to_string(i));
        HttpFetchOptions options;
        options.headers = "Connection: close\r\n";
        options.timeLimit = 20;
        EXPECT_EQ(HttpFetch(stack, url, options), "https GET /c" + std::to_string(i) + " ");
    }
    std::set<int> ports;
    for (const Seen& seen : site.Requests("https")) ports.insert(seen.remotePort);
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_EQ(stack.Trust().Loads(), 1);
}

// A server that answers as if it kept the connection, then closes it: the next request must not
// fail on the connection libcurl kept.
TEST(KeptConnections, AConnectionTheServiceClosedIsNoError) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                received->append(socket->readAll());
                const qsizetype headEnd = received->indexOf("\r\n\r\n");
                if (headEnd < 0) return;
                const qsizetype length = received->indexOf("Content-Length: 3") >= 0 ? 3 : 0;
                if (received->size() < headEnd + 4 + length) return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    HttpStack stack;
    const Text base = "http://127.0.0.1:" + std::to_string(server.serverPort());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Text url = base + "/get";
        HttpFetchReport report;
        HttpFetchOptions options;
        options.timeLimit = 10;
        options.report = &report;
        EXPECT_EQ(HttpFetch(stack, url, options), "ok");
        EXPECT_EQ(report.failure, HttpFailure::None) << report.detail;
        url = base + "/post";
        options.method = HttpMethod::Post;
        options.body = "a=1";
        EXPECT_EQ(HttpFetch(stack, url, options), "ok");
        EXPECT_EQ(report.failure, HttpFailure::None) << report.detail;
    }
    EXPECT_EQ(connections, 6);
}

// A loopback server of the test's own that does, with each request, what the test says: answer,
// close without a byte of answer (after having read, "handled", the request), or reset.
class ScriptedServer {
public:
    enum class Act { Answer, Close, Reset, Ignore };
    // `act` is asked for the n-th request (from 1) of the k-th connection (from 1).
    explicit ScriptedServer(std::function<Act(int connection, int request)> act)
        : m_act(std::move(act)) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                Serve(socket, ++m_connections);
        });
    }
    Text Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    int Handled() const { return m_handled; }
    int Connections() const { return m_connections; }

private:
    void Serve(QTcpSocket* socket, int connection) {
        auto received = std::make_shared<QByteArray>();
        auto requests = std::make_shared<int>(0);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
            received->append(socket->readAll());
            for (qsizetype end; (end = received->indexOf("\r\n\r\n")) >= 0;) {
                received->remove(0, end + 4);
                ++m_handled;
                switch (m_act(connection, ++*requests)) {
                    case Act::Answer:
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        break;
                    case Act::Close:
                        socket->disconnectFromHost();
                        return;
                    case Act::Reset: {
                        // Lingering for no time makes the close a reset.
                        const linger now{1, 0};
                        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                                     sizeof now);
                        socket->abort();
                        return;
                    }
                    case Act::Ignore:
                        return;
                }
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    std::function<Act(int, int)> m_act;
    QTcpServer m_server;
    int m_connections = 0;
    int m_handled = 0;
};

// One TLS server with the given certificate on `address`, for the certificate rows.
class CertificateSite {
public:
    CertificateSite(const std::string& certificate, const std::string& key, const char* address)
        : m_server(certificate.c_str(), key.c_str()) {
        m_server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        m_port = m_server.bind_to_any_port(address);
        m_address = address;
        if (m_port > 0) m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 500 && m_port > 0 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~CertificateSite() {
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    Text Url() const { return "https://" + m_address + ":" + std::to_string(m_port) + "/"; }

private:
    httplib::SSLServer m_server;
    std::string m_address;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(HttpsFetchTest, TheReportSaysWhyThereWasNoAnswer) {
    using Act = ScriptedServer::Act;
    QTcpServer closed;  // a port nobody listens on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    ScriptedServer silent([](int, int) { return Act::Ignore; });
    ScriptedServer closing([](int, int) { return Act::Close; });
    ScriptedServer resetting([](int, int) { return Act::Reset; });
    CertificateSite expired(certificates->ExpiredCertificate(), certificates->ExpiredKey(),
                            "127.0.0.1");
    // The certificate names 127.0.0.1 and localhost, not this other loopback address.
    CertificateSite otherHost(certificates->Certificate(), certificates->Key(), "127.0.0.2");

    HttpStack untrusting;  // the system's trust store: the test's authority is not in it
    const struct {
        const char* name;
        HttpStack* stack;
        Text url;
        std::optional<int> limit;
        HttpFailure failure;
        long status;
    } rows[] = {
        {"an answer", &stack, site.Https("/ok"), {}, HttpFailure::None, 200},
        {"an error status", &stack, site.Https("/error"), {}, HttpFailure::HttpStatus, 500},
        {"a redirect down to http",
         &stack,
         site.Https("/down"),
         {},
         HttpFailure::RedirectRefused,
         302},
        {"refused",
         &stack,
         "http://127.0.0.1:" + std::to_string(closedPort) + "/",
         {},
         HttpFailure::Refused,
         0},
        // The suite's own resolver on loopback says the name does not exist (tests/network).
        {"not resolved", &stack, "http://host.invalid/", {}, HttpFailure::NotResolved, 0},
        {"closed without an answer",
         &stack,
         closing.Url("/"),
         {},
         HttpFailure::ClosedWithoutAnswer,
         0},
        {"reset", &stack, resetting.Url("/"), {}, HttpFailure::Reset, 0},
        {"time limit", &stack, silent.Url("/"), 1, HttpFailure::TimedOut, 0},
        {"untrusted certificate",
         &untrusting,
         site.Https("/ok"),
         {},
         HttpFailure::CertificateUntrusted,
         0},
        {"expired certificate", &stack, expired.Url(), {}, HttpFailure::CertificateExpired, 0},
        {"certificate of another host",
         &stack,
         otherHost.Url(),
         {},
         HttpFailure::CertificateWrongHost,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpFetchReport report;
        HttpFetchOptions options;
        options.timeLimit = row.limit.value_or(20);
        options.report = &report;
        Text url = row.url;
        HttpFetch(*row.stack, url, options);
        EXPECT_EQ(report.failure, row.failure) << report.detail;
        EXPECT_EQ(report.status, row.status);
        EXPECT_EQ(report.timeLimitSeconds, options.timeLimit.value());
        EXPECT_FALSE(report.mayHaveBeenSentTwice);
    }
}

// The service handles a request on a kept connection, then closes it without a byte of answer;
// libcurl sends the request again on a new one. The report says so, so that a caller never takes
// the second answer ("already used") for the whole story.
TEST(KeptConnections, ARequestSentASecondTimeIsReported) {
    using Act = ScriptedServer::Act;
    ScriptedServer server([](int connection, int request) {
        return connection == 1 && request == 2 ? Act::Close : Act::Answer;
    });
    HttpStack stack;
    const auto fetch = [&](HttpFetchReport& report) {
        Text url = server.Url("/cf/x.php?sKey=AB");
        HttpFetchOptions options;
        options.timeLimit = 10;
        options.report = &report;
        return HttpFetch(stack, url, options);
    };
    HttpFetchReport first;
    EXPECT_EQ(fetch(first), "ok");
    EXPECT_FALSE(first.mayHaveBeenSentTwice);

    HttpFetchReport second;
    EXPECT_EQ(fetch(second), "ok");
    EXPECT_EQ(second.failure, HttpFailure::None) << second.detail;
    EXPECT_TRUE(second.mayHaveBeenSentTwice);
    EXPECT_EQ(server.Handled(), 3) << "the second request reached the server twice";
    EXPECT_EQ(server.Connections(), 2);

    // On the new connection, kept, nothing is sent twice.
    HttpFetchReport third;
    EXPECT_EQ(fetch(third), "ok");
    EXPECT_FALSE(third.mayHaveBeenSentTwice);
    EXPECT_EQ(server.Handled(), 4);
}

}  // namespace
}  // namespace luckycode
