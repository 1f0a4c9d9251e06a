// HttpFetch against a site served the way real ones are: plain http answering 301 to https,
// Strict-Transport-Security, Secure session cookies; kept connections; why a request failed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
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
            if (request.path == "/sts") response.set_header("Strict-Transport-Security", request.get_param_value("v"));
            if (request.path == "/login")
                response.set_header("Set-Cookie", "skey=@secret1; Path=/; Secure; HttpOnly; SameSite=None");
            if (request.path == "/down") {
                response.status = 302;
                response.set_header("Location", "http://127.0.0.1:" + std::to_string(plainPort) + "/plain");
            }
            if (request.path == "/error") response.status = 500;
            response.set_content("https " + request.method + " " + request.target + " " + request.body,
                                 "text/plain");
        };
        tls->Get(".*", page);
        tls->Post(".*", page);
        tlsPort = tls->bind_to_any_port("127.0.0.1");

        auto moved = [this](const httplib::Request& request, httplib::Response& response) {
            Log("http", request);
            response.status = 301;
            response.set_header("Location",
                                "https://127.0.0.1:" + std::to_string(tlsPort) + request.target);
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

    Text Http(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(plainPort) + target;
    }
    Text Https(const std::string& target) const {
        return "https://127.0.0.1:" + std::to_string(tlsPort) + target;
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
    static void SetUpTestSuite() { certificates = new testsupport::TestCertificates({"localhost"}); }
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
    // Announced on the https port; a plain-http address naming that port then goes there on https.
    Get(site.Https("/sts?v=max-age%3D600"));
    EXPECT_TRUE(stack.KnownHttpsHosts().IsKnown("127.0.0.1"));
    EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(site.tlsPort) + "/after"), "https GET /after ");

    Get(site.Https("/sts?v=max-age%3D0"));
    EXPECT_FALSE(stack.KnownHttpsHosts().IsKnown("127.0.0.1"));
}

TEST_F(HttpsFetchTest, HttpsNeverStepsDownToHttp) {
    HttpFetchReport report;
    EXPECT_EQ(Get(site.Https("/down"), &report), "https GET /down ");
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

TEST_F(HttpsFetchTest, TheReportSaysWhyThereWasNoAnswer) {
    // A port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int closedPort = closed.serverPort();
    closed.close();
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    HttpStack untrusting;  // libcurl's default trust store: the test's certificate is not in it
    const struct {
        const char* name;
        HttpStack* stack;
        Text url;
        std::optional<int> limit;
        HttpFailure failure;
        long status;
    } rows[] = {
        {"an answer", &stack, site.Https("/ok"), {}, HttpFailure::None, 200},
        {"an error status is an answer", &stack, site.Https("/error"), {}, HttpFailure::None, 500},
        {"refused", &stack, "http://127.0.0.1:" + std::to_string(closedPort) + "/", {},
         HttpFailure::Connection, 0},
        {"untrusted certificate", &untrusting, site.Https("/ok"), {}, HttpFailure::Tls, 0},
        {"time limit", &stack, "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/", 1,
         HttpFailure::TimedOut, 0},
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
        if (row.failure == HttpFailure::Tls || row.failure == HttpFailure::Connection) {
            EXPECT_FALSE(report.detail.empty());
        }
    }
}

}  // namespace
}  // namespace luckycode
