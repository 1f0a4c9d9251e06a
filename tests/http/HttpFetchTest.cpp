// HttpFetch against promo-sim, tinyproxy and a loopback TLS server: what goes on the wire, what
// comes back, cookies, redirects, time limits and the event loop during the wait.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "http/CookieStore.h"
#include "http/HttpFetch.h"
#include "http/HttpRequestRecord.h"
#include "http/HttpStack.h"
#include "http/HttpWorker.h"
#include "http/WorkerRegistry.h"
#include "promo-sim/PromoSim.h"
#include "support/RequestLines.h"
#include "support/TimingMargin.h"
#include "text/CodePages.h"

#if defined(__SANITIZE_THREAD__)
// The tests start tinyproxy and openssl with QProcess; the child only calls exec.
extern "C" const char* __tsan_default_options() {
    // With this option at 0, TSan lets a child forked from a multi-threaded process carry on
    // instead of ending it, so QProcess can reach its exec.
    return "die_after_fork=0";
}
// The servers' shared httplib library is not built with TSan: its memcpy and memcmp on data
// its own threads hand each other show as races. Reports through it are suppressed, not the
// interceptors it calls: ignoring those (called_from_lib) left the main thread's own locking
// unseen after an https server started, and every mutex of the stack showed as a race.
extern "C" const char* __tsan_default_suppressions() {
    // TSan reads one suppression per line. The race: prefix hides data race reports that have the
    // named library in their stack, and other kinds of report stay visible.
    return "race:libcpp-httplib.so\n";
}
#endif

namespace luckycode {
namespace {

using Clock = std::chrono::steady_clock;
using promosim::Endpoint;

// The tests pair this path with faults set on Endpoint::Exchange, and kDraw below with faults set
// on Endpoint::Draw. Changing a path here without its endpoint would leave the fault unused and
// the request answered normally.
const char kExchange[] = "/cf/a20140424cfplive/exchange.php";
const char kDraw[] = "/ams/ame/ame.php";
const char* const kAccept = testing::kAcceptLine;

// Steady clock time cannot jump when the system's date is changed, so the lower and upper bounds
// on waiting times hold.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Dispatches events until `condition` holds or `boundMs` has passed.
template <typename Condition>
bool WaitUntil(Condition condition, int boundMs) {
    // The deadline is fixed once, but the condition is tested before the clock on each round: one
    // that already holds gives true even with a bound of 0. A condition that blocks, as Accepts
    // does, can carry the wait past the bound by the length of one call.
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        // Events must be dispatched here because timers and sockets of this thread make no
        // progress otherwise. The short sleep after it keeps the loop from taking a whole core
        // while nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class HttpFetchTest : public ::testing::Test {
protected:
    // ASSERT_TRUE in SetUp keeps the test body from running when the simulator did not start, so
    // no test goes on to use an address nobody listens on.
    void SetUp() override { ASSERT_TRUE(sim.Start()); }

    Text Url(const std::string& path) const { return "http://" + sim.HostPort() + path; }

    // The logged request lines other than Host and User-Agent, as "Name: value".
    static std::vector<std::string> Lines(const promosim::LoggedRequest& request) {
        // The result keeps the order and the duplicates of the log, so comparing it with a list
        // checks all three: which lines, how many, in what order. Host and User-Agent are left out
        // because the first carries the server's address and the second is only compared by a part
        // of its text.
        std::vector<std::string> lines;
        for (const auto& [name, value] : request.headers)
            if (name != "Host" && name != "User-Agent") lines.push_back(name + ": " + value);
        return lines;
    }
    static int Count(const promosim::LoggedRequest& request, const std::string& name) {
        int count = 0;
        // The comparison adds 1 or 0 for each header line. The name is matched exactly, including
        // upper and lower case.
        for (const auto& header : request.headers) count += header.first == name;
        return count;
    }

    // Declared before the stack and so destroyed after it: a worker still waiting on a hanging
    // endpoint is cancelled and joined while the simulator is alive. GoogleTest builds a new
    // fixture for each test, so cookies, faults and log entries do not pass from one test to the
    // next.
    promosim::PromoSim sim;
    HttpStack stack;
};

TEST_F(HttpFetchTest, SendsExactlyTheHeaderLinesAndTheBody) {
    sim.AddPage("/t/page.html", "<p>page</p>");
    // A placeholder, since the Referer sent is the address of the request itself and differs by
    // row. The loop below swaps it for the real line before comparing.
    const std::string referer = "Referer: {url}";
    const std::string language = testing::kLanguageLine;
    const struct {
        const char* name;
        HttpMethod method;
        std::string path;
        Text headers;
        // The "POST bytes" row gives its length of 6 explicitly. Built from the literal alone, the
        // body would end at its zero byte after two bytes, and the row would no longer show that
        // zero, CR and LF pass through unchanged.
        Bytes body;
        // Only a part of the User-Agent value, looked up with find, so a row does not fix the rest
        // of the agent line.
        std::string agent;
        // The expected lines in the order of sending. The caller's own lines come first, then
        // those HttpFetch adds, and a line the caller gave is not added a second time.
        std::vector<std::string> lines;
    } rows[] = {
        {"plain GET",
         HttpMethod::Get,
         "/t/page.html",
         "",
         "",
         "MSIE 6.0",
         {kAccept, referer, language}},
        {"language suppresses both Accept lines",
         HttpMethod::Get,
         "/t/page.html",
         "Accept-Language: en\r\n",
         "",
         "MSIE 6.0",
         {"Accept-Language: en", referer}},
        {"own agent sent once",
         HttpMethod::Get,
         "/t/page.html",
         "User-Agent: Foo/1\r\n",
         "",
         "Foo/1",
         {kAccept, referer, language}},
        {"RefererNo cut out",
         HttpMethod::Get,
         "/t/page.html",
         "X-A: 1\r\nRefererNo\r\n",
         "",
         "MSIE 6.0",
         {"X-A: 1", kAccept, language}},
        {"POST form",
         HttpMethod::Post,
         kDraw,
         "",
         "a=1",
         "MSIE 6.0",
         {kAccept, referer, language, "Content-Type: application/x-www-form-urlencoded",
          "Content-Length: 3"}},
        {"POST bytes",
         HttpMethod::Post,
         kDraw,
         "",
         Bytes("\xD6\xD0\0\r\n\xFF", 6),
         "MSIE 6.0",
         {kAccept, referer, language, "Content-Type: application/x-www-form-urlencoded",
          "Content-Length: 6"}},
        {"empty POST has only a zero length",
         HttpMethod::Post,
         kDraw,
         "",
         "",
         "MSIE 6.0",
         {kAccept, referer, language, "Content-Length: 0"}},
    };
    for (const auto& row : rows) {
        // Without this the log would still hold the earlier rows' requests, and neither the size
        // of 1 nor log[0] would speak of this row.
        sim.ClearLog();
        // A variable rather than a temporary, because HttpFetch can write the address back to its
        // caller, as SchemeRuleAndBlankUrl shows.
        Text url = Url(row.path);
        HttpFetchOptions options;
        options.method = row.method;
        options.headers = row.headers;
        options.body = row.body;
        options.timeLimit = 10;
        HttpFetch(stack, url, options);
        const auto log = sim.Log();
        // ASSERT rather than EXPECT: the checks below read log[0], which does not exist if nothing
        // was sent.
        ASSERT_EQ(log.size(), 1u) << row.name;
        EXPECT_EQ(log[0].method, row.method == HttpMethod::Post ? "POST" : "GET") << row.name;
        std::vector<std::string> expected;
        for (std::string line : row.lines) {
            if (line == referer) line = "Referer: " + url;
            expected.push_back(line);
        }
        EXPECT_EQ(Lines(log[0]), expected) << row.name;
        // The count catches a default agent sent beside the caller's. The search for the agent's
        // text alone would not notice a second line.
        EXPECT_EQ(Count(log[0], "User-Agent"), 1) << row.name;
        EXPECT_NE(log[0].Header("User-Agent").find(row.agent), std::string::npos) << row.name;
        EXPECT_EQ(log[0].body, row.body) << row.name;
    }
}

TEST_F(HttpFetchTest, StoreCookiesGoAlongUnlessTheCallerGivesItsOwn) {
    stack.Cookies().StoreFromResponse(Url("/"), "skey=@S1; Path=/");
    // This cookie is limited to /other and must stay out of every request below, which go to a
    // path under /cf. The "store" row therefore expects skey alone.
    stack.Cookies().StoreFromResponse(Url("/"), "deep=1; Path=/other");
    const struct {
        const char* name;
        Text cookies;
        std::string sent;
    } rows[] = {
        {"store", "", "skey=@S1"},
        {"blanks count as none", "  ", "skey=@S1"},
        {"caller's string instead", "a=1; b=2", "a=1; b=2"},
    };
    for (const auto& row : rows) {
        sim.ClearLog();
        Text url = Url(kExchange);
        HttpFetchOptions options;
        options.cookies = row.cookies;
        HttpFetch(stack, url, options);
        const auto log = sim.Log();
        ASSERT_EQ(log.size(), 1u) << row.name;
        EXPECT_EQ(log[0].cookies, row.sent) << row.name;
        // Guards against the store's cookies and the caller's going out as two separate lines.
        EXPECT_EQ(Count(log[0], "Cookie"), 1) << row.name;
    }
}

TEST_F(HttpFetchTest, UrlBytesThatCannotStandInARequestLineArePercentEncoded) {
    // The tab becomes %09, the space %20, and the two bytes above ASCII %D6 and %D0. The
    // characters that give the query its form, such as ?, = and &, must arrive as they are, or the
    // server would see a single parameter.
    Text url = Url(std::string(kExchange) + "?sKey=AB\tC D\xD6\xD0&t=0.5");
    HttpFetch(stack, url);
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].target, std::string(kExchange) + "?sKey=AB%09C%20D%D6%D0&t=0.5");
}

TEST_F(HttpFetchTest, SchemeRuleAndBlankUrl) {
    sim.AddPage("/t/page.html", "<p>page</p>");
    Text bare = sim.HostPort() + "/t/page.html";
    EXPECT_EQ(HttpFetch(stack, bare), "<p>page</p>");
    EXPECT_EQ(bare, Url("/t/page.html"));

    // The two A1 bytes are the full-width space in GBK, so an address of ordinary and full-width
    // blanks counts as blank. Nothing is sent for it, and neither the address nor the header
    // variable is touched.
    Text blank = " \xA1\xA1 ";
    Text headers = "kept";
    HttpFetchOptions options;
    options.returnedHeaders = &headers;
    EXPECT_EQ(HttpFetch(stack, blank, options), "");
    EXPECT_EQ(blank, " \xA1\xA1 ");
    EXPECT_EQ(headers, "kept");
    // The single entry is the first request of this test. A second one would mean the blank
    // address had been sent somewhere.
    EXPECT_EQ(sim.Log().size(), 1u);
}

TEST_F(HttpFetchTest, SignInCookiesReachTheStoreAndTheRedirectedHop) {
    Text url = Url("/radu/s5/login");
    // A value no answer would give. Finding it replaced by an empty string later proves that the
    // call wrote the variable, rather than leaving it alone.
    Text cookies = "unset";
    HttpFetchOptions options;
    options.method = HttpMethod::Post;
    options.body = "username=alice&password=pw";
    options.returnedCookies = &cookies;
    const Bytes page = HttpFetch(stack, url, options);
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    // After a 302 the POST goes on as a GET, so the body and its Content-Length must be gone as
    // well. With a 307 the opposite holds, see RedirectsFollowedOrNot.
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/radu/s5/live.html");
    EXPECT_EQ(log[1].body, "");
    EXPECT_EQ(log[1].Header("Content-Length"), "");
    // Read from the store, since the cookie came with the first answer and returnedCookies tells
    // only of the last one. The same value must also have gone along on the second request.
    const Text skey = GetUrlCookie(stack.Cookies(), url, "skey");
    ASSERT_FALSE(skey.empty());
    EXPECT_NE(log[1].cookies.find("skey=" + skey), std::string::npos);
    EXPECT_NE(page.find("alice"), std::string::npos);
    // The final answer set no cookie.
    EXPECT_EQ(cookies, "");

    // The same sign-in without following: the 302 itself, its cookies in both places.
    CookieStore& store = stack.Cookies();
    // Empties the store, so that the cookies found after the second sign-in can only come from
    // that answer.
    for (const QNetworkCookie& cookie : store.AllCookies()) store.RemoveFromBrowser(cookie);
    sim.ClearLog();
    url = Url("/radu/s5/login");
    Text headers;
    // The options are used again with their method, body and returnedCookies, so the two sign-ins
    // differ in whether the redirect is followed and in the headers asked for.
    options.allowRedirect = false;
    options.returnedHeaders = &headers;
    HttpFetch(stack, url, options);
    EXPECT_EQ(sim.Log().size(), 1u);
    // rfind with start position 0 can match only at the beginning, which makes this a test of the
    // prefix. The returned headers include the status line.
    EXPECT_EQ(headers.rfind("HTTP/1.1 302", 0), 0u) << headers;
    const Text skey2 = GetUrlCookie(store, url, "skey");
    ASSERT_FALSE(skey2.empty());
    // Returned cookies are written as name=value with a semicolon after each, the last included,
    // and no blanks or attributes such as Path.
    EXPECT_EQ(cookies, "skey=" + skey2 + ";uin=" + GetUrlCookie(store, url, "uin") + ";");
}

TEST_F(HttpFetchTest, HeadersOverFourKilobytesAreReadWholeAndTheirCookieKept) {
    promosim::Fault fault;
    fault.bigHeaders = true;
    sim.SetFault(Endpoint::Exchange, fault);
    Text url = Url(kExchange);
    Text headers;
    Text cookies;
    HttpFetchOptions options;
    options.returnedHeaders = &headers;
    options.returnedCookies = &cookies;
    HttpFetch(stack, url, options);
    // Passing 4096 bytes is what makes this test meaningful: a reader with a buffer of that size
    // would cut the block. The next check wants the blank line that ends the headers, so the tail
    // is present too.
    EXPECT_GT(headers.size(), 4096u);
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
    EXPECT_EQ(cookies, "big=1;");

    sim.ClearFaults();
    sim.ClearLog();
    // A second request without the fault: the cookie can only come from the store, so it was saved
    // as well as reported.
    HttpFetch(stack, url);
    ASSERT_EQ(sim.Log().size(), 1u);
    EXPECT_EQ(sim.Log()[0].cookies, "big=1");
}

// An answer's lines go from libcurl through the header reader into the store: a Set-Cookie
// line with a bare CR is ignored whole, neither stored with a space for the CR nor reported,
// and the answer's other cookies are kept.
TEST_F(HttpFetchTest, ASetCookieLineWithABareCrIsIgnoredWhole) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // On this thread: HttpFetch dispatches its events while it waits.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request may arrive in several pieces, so they are gathered until the blank line that
        // ends its head. The handler shares ownership of the buffer, which goes away together with
        // the socket's connection.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head] {
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n")) return;
            socket->write(
                "HTTP/1.1 200 OK\r\nSet-Cookie: cr=abc\rdef; Path=/\r\nSet-Cookie: ok=1; Path=/\r\n"
                "Content-Length: 2\r\nConnection: close\r\n\r\nok");
            // The socket still sends what is waiting to be written before it closes, so the answer
            // written just above is not lost.
            socket->disconnectFromHost();
        });
    });
    Text url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/set";
    Text cookies;
    HttpFetchOptions options;
    options.returnedCookies = &cookies;
    EXPECT_EQ(HttpFetch(stack, url, options), "ok");
    // The reported form ends in a semicolon, the Cookie header built from the store on the next
    // line does not.
    EXPECT_EQ(cookies, "ok=1;");
    EXPECT_EQ(stack.Cookies().CookieHeaderFor(url), "ok=1");
}

// Answers the service would never give: a redirect loop, and a Location of another scheme.
TEST(HttpFetchRedirects, StopAtTheLimitAndAtANonHttpLocation) {
    httplib::Server server;
    // Atomic because the handlers count on the server's threads while the test resets and reads it
    // on its own.
    std::atomic<int> hits{0};
    server.Get(R"(/hop/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        ++hits;
        const int hop = std::stoi(request.matches[1]);
        response.status = 302;
        // Each hop leads to a new number, so no address ever repeats and only a count of redirects
        // can end the chain.
        response.set_header("Location", "/hop/" + std::to_string(hop + 1));
        response.set_content("hop " + std::to_string(hop), "text/plain");
    });
    server.Get(
        R"(/scheme/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
            ++hits;
            response.status = 302;
            response.set_header("Location", std::string(request.matches[1]) + "://127.0.0.1/file");
            response.set_content("moved", "text/plain");
        });
    // Binding comes before the serving thread starts, so the port is known when the addresses are
    // built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    // A redirect that is not followed is a failure with its reason, not the redirect's own
    // page taken for the answer.
    const struct {
        const char* name;
        std::string path;
        // For the loop, /hop/0 and the twenty redirects to /hop/1 through /hop/20 make 21. The
        // answer of /hop/20 points to /hop/21, which must not be requested.
        int requests;
        HttpFailure failure;
    } rows[] = {
        // The first request and twenty redirects.
        {"a redirect loop stops after 20 redirects", "/hop/0", 21, HttpFailure::TooManyRedirects},
        {"ftp is not followed", "/scheme/ftp", 1, HttpFailure::RedirectRefused},
        {"file is not followed", "/scheme/file", 1, HttpFailure::RedirectRefused},
    };
    HttpStack stack;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        hits = 0;
        Text url = "http://127.0.0.1:" + std::to_string(port) + row.path;
        HttpFetchReport report;
        HttpFetchOptions options;
        options.timeLimit = 20;
        options.report = &report;
        EXPECT_EQ(HttpFetch(stack, url, options), "");
        EXPECT_EQ(hits.load(), row.requests);
        EXPECT_EQ(report.failure, row.failure);
        // The status of the redirect that was refused is still reported, although its page is not
        // returned.
        EXPECT_EQ(report.status, 302);
    }
    // Stopping has to come first: the thread is inside listen_after_bind, and join would wait for
    // it without end.
    server.stop();
    serving.join();
}

// An answer's body is read up to kMaxAnswerBytes and not a byte further: a larger one, with a
// length or without one, ends the request with its own reason and nothing of the body; the stack
// serves the next request as before. (An answer that never ends: tests/reliability, where the
// process's memory is watched.)
TEST_F(HttpFetchTest, AnAnswerPastTheBoundEndsTheRequest) {
    // Static, so the handlers without captures can use it. Sending this one block again and again
    // produces a large body without holding it in memory on the server's side.
    static const std::string blanks(64 * 1024, ' ');
    httplib::Server server;
    server.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // This form announces the full length in advance. The provider is called until that many
        // bytes are written, each time with what is left, so min keeps the last write from going
        // past the announced length.
        response.set_content_provider(std::stoull(request.matches[1]), "text/plain",
                                      [](size_t, size_t length, httplib::DataSink& sink) {
                                          return sink.write(blanks.data(),
                                                            std::min(length, blanks.size()));
                                      });
    });
    server.Get(R"(/chunked/(\d+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   const size_t size = std::stoull(request.matches[1]);
                   // No length is announced here, so the receiver can find out that the body is
                   // too large only by counting what arrives. The row one byte past the bound
                   // depends on that count.
                   response.set_chunked_content_provider(
                       "text/plain", [size](size_t offset, httplib::DataSink& sink) {
                           if (offset >= size) {
                               sink.done();
                               return true;
                           }
                           return sink.write(blanks.data(), std::min(size - offset, blanks.size()));
                       });
               });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    // The bound and one byte more are the two neighbouring sizes: the first must still be accepted
    // whole, the second refused. A comparison off by one in either direction fails one of them.
    const std::string bound = std::to_string(kMaxAnswerBytes);
    const std::string past = std::to_string(kMaxAnswerBytes + 1);
    const std::string local = "http://127.0.0.1:" + std::to_string(port);
    const struct {
        const char* name;
        Text url;
        HttpFailure failure;
    } rows[] = {
        {"the bound, with its length", local + "/sized/" + bound, HttpFailure::None},
        {"a byte more, with its length", local + "/sized/" + past, HttpFailure::AnswerTooLarge},
        {"the bound, in chunks", local + "/chunked/" + bound, HttpFailure::None},
        {"a byte more, in chunks", local + "/chunked/" + past, HttpFailure::AnswerTooLarge},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Text url = row.url;
        HttpFetchReport report;
        HttpFetchOptions options;
        options.report = &report;
        const Bytes body = HttpFetch(stack, url, options);
        EXPECT_EQ(report.failure, row.failure);
        // A refused answer gives an empty body, not its first kMaxAnswerBytes bytes, so a caller
        // cannot take a cut page for a whole one.
        EXPECT_EQ(body.size(), row.failure == HttpFailure::None ? kMaxAnswerBytes : 0u);
        // FailureWords gives GBK text, converted here to compare it with the literal. The words
        // mean that the answer is too large; for a request without failure they are empty.
        EXPECT_EQ(GbkToQString(FailureWords(report)),
                  row.failure == HttpFailure::None ? QString() : QStringLiteral("应答过大"));
    }
    server.stop();
    serving.join();

    // The same stack asks the simulator this time, which shows that the refused answers left it
    // usable.
    Text url = Url(kExchange);
    HttpFetchReport report;
    HttpFetchOptions options;
    options.report = &report;
    EXPECT_FALSE(HttpFetch(stack, url, options).empty());
    EXPECT_EQ(report.failure, HttpFailure::None);
}

TEST_F(HttpFetchTest, RedirectsFollowedOrNot) {
    promosim::Fault fault;
    fault.redirect = true;
    sim.SetFault(Endpoint::Draw, fault);
    const struct {
        const char* name;
        // An empty optional stands for a caller that says nothing, and must act like true.
        std::optional<bool> allow;
        size_t requests;
        const char* status;
    } rows[] = {
        {"default follows", std::nullopt, 2, "HTTP/1.1 200"},
        {"given true", true, 2, "HTTP/1.1 200"},
        {"given false", false, 1, "HTTP/1.1 307"},
    };
    for (const auto& row : rows) {
        sim.ClearLog();
        Text url = Url(kDraw);
        Text headers;
        HttpFetchOptions options;
        options.method = HttpMethod::Post;
        options.body = "gametype=1";
        options.allowRedirect = row.allow;
        options.returnedHeaders = &headers;
        HttpFetch(stack, url, options);
        const auto log = sim.Log();
        // The log has the first request and, if followed, the second. log.back() below is
        // therefore the redirected request in the first two rows and the only one in the third.
        ASSERT_EQ(log.size(), row.requests) << row.name;
        // A 307 keeps the method and the body.
        EXPECT_EQ(log.back().method, "POST") << row.name;
        EXPECT_EQ(log.back().body, "gametype=1") << row.name;
        // The returned headers must begin with the status line of the last answer: 200 once the
        // redirect was followed, 307 when it was not.
        EXPECT_EQ(headers.rfind(row.status, 0), 0u) << row.name << "\n" << headers;
    }
}

TEST_F(HttpFetchTest, ResultEncodings) {
    sim.AddPage("/t/utf8.html", "\xE4\xB8\xAD\xE6\x96\x87");  // 中文
    sim.AddPage("/t/big5.html", "\xA4\xA4\xB0\xEA");          // 中國
    const struct {
        const char* name;
        std::string path;
        // The value 7 in the last row is no named encoding and must leave the bytes unconverted.
        ResultEncoding encoding;
        // In GBK bytes for the converting rows. The BIG5 row also changes the script: B0 EA is a
        // traditional character, and the expected B9 FA is its simplified form, so a plain change
        // of code page would not pass.
        Bytes expected;
    } rows[] = {
        {"raw", "/t/utf8.html", ResultEncoding::Raw, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"UTF-8 to GBK", "/t/utf8.html", ResultEncoding::Utf8, "\xD6\xD0\xCE\xC4"},
        {"BIG5 to simplified GBK", "/t/big5.html", ResultEncoding::Big5, "\xD6\xD0\xB9\xFA"},
        {"other values are raw", "/t/big5.html", static_cast<ResultEncoding>(7),
         "\xA4\xA4\xB0\xEA"},
    };
    for (const auto& row : rows) {
        Text url = Url(row.path);
        HttpFetchOptions options;
        options.resultEncoding = row.encoding;
        EXPECT_EQ(HttpFetch(stack, url, options), row.expected) << row.name;
    }

    promosim::Fault fault;
    fault.zeroByteInBody = true;
    sim.SetFault(Endpoint::Exchange, fault);
    Text url = Url(kExchange);
    const Bytes raw = HttpFetch(stack, url);
    // A raw result must keep the zero byte and what follows it, while a converted one ends just
    // before it. The check that something follows the zero makes sure the two results differ.
    const size_t zero = raw.find('\0');
    ASSERT_NE(zero, Bytes::npos);
    EXPECT_GT(raw.size(), zero + 1);
    HttpFetchOptions options;
    options.resultEncoding = ResultEncoding::Utf8;
    EXPECT_EQ(HttpFetch(stack, url, options), raw.substr(0, zero));
}

TEST_F(HttpFetchTest, TimeLimitEndsTheCallWhileEventsKeepFlowing) {
    promosim::Fault fault;
    fault.hang = true;
    sim.SetFault(Endpoint::Exchange, fault);
    int ticks = 0;
    QTimer ticker;
    // Qt's default coarse timers may be off by some percent. The precise type keeps the number of
    // ticks close to the time passed.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    Text url = Url(kExchange);
    Text headers = "kept";
    HttpFetchOptions options;
    // In seconds: the measured time must reach 1.0 and may exceed it only by the margin, so the
    // call neither gives up early nor waits on the hanging server.
    options.timeLimit = 1;
    options.returnedHeaders = &headers;
    const auto start = Clock::now();
    const Bytes result = HttpFetch(stack, url, options);
    const double took = SecondsSince(start);
    ticker.stop();
    EXPECT_EQ(result, TimeoutMessage());
    EXPECT_EQ(TimeoutMessage().size(), 94u);
    EXPECT_EQ(TimeoutMessage().substr(0, 8), "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8");
    // A timeout leaves the caller's header variable as it was, and reports itself through the
    // returned text alone.
    EXPECT_EQ(headers, "kept");
    EXPECT_GE(took, 1.0);
    EXPECT_LE(took, 1.0 + test::Margin(std::chrono::milliseconds(300)).count() / 1000.0);
    // A 10 ms timer can fire about 100 times in the one second. Half of that is demanded, which
    // leaves room for a busy machine but fails if the wait blocks the event loop.
    EXPECT_GE(ticks, 50);

    const auto abandoned = Clock::now();
    const int bound = static_cast<int>(test::Margin(std::chrono::milliseconds(200)).count());
    // The call returns without waiting for its worker, so the abandoned request is checked
    // separately: it has to be cancelled and end soon, not stay until the server lets go.
    EXPECT_TRUE(WaitUntil([&] { return stack.LiveWorkers() == 0; }, bound));
    EXPECT_LT(SecondsSince(abandoned), bound / 1000.0);
}

TEST(HttpStackShutdown, CancelsAndJoinsAHangingWorker) {
    promosim::PromoSim sim;
    ASSERT_TRUE(sim.Start());
    promosim::Fault fault;
    fault.hang = true;
    sim.SetFault(Endpoint::Exchange, fault);
    // On the heap, so the test can choose the moment of destruction with reset() and time it.
    auto stack = std::make_unique<HttpStack>();
    HttpRequestRecord record;
    record.slot[HttpRequestRecord::Url] = "http://" + sim.HostPort() + kExchange;
    record.slot[HttpRequestRecord::Method] = "GET";
    // Shared between the test and the worker. The test keeps its reference so it can read the flag
    // and the buffer after the stack is gone.
    auto handOver = std::make_shared<HttpHandOver>();
    handOver->buffer = WriteRecord(record);
    ASSERT_TRUE(stack->Workers().Start(handOver));
    // Waits until the simulator has logged the request, so the worker is truly in the middle of
    // it. Destroying the stack earlier might only meet a worker that has not yet sent anything.
    ASSERT_TRUE(WaitUntil([&] { return sim.Log().size() == 1; }, 5000));
    EXPECT_EQ(stack->LiveWorkers(), 1);
    const auto start = Clock::now();
    stack.reset();
    // The server does not answer, so a destructor that joined without cancelling would take far
    // longer than this.
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_TRUE(handOver->finished.load());
    // Cancelled: nothing written back over the caller's record.
    EXPECT_EQ(handOver->buffer, WriteRecord(record));
}

TEST_F(HttpFetchTest, FinishedWorkersWaitForTheNextRequestAndFewStay) {
    sim.AddPage("/t/page.html", "<p>page</p>");
    promosim::Fault fault;
    fault.hang = true;
    sim.SetFault(Endpoint::Exchange, fault);
    WorkerRegistry& workers = stack.Workers();
    // Requests at the same time each get a thread of their own.
    std::vector<std::shared_ptr<HttpHandOver>> hanging;
    for (int i = 0; i < 4; ++i) {
        HttpRequestRecord record;
        record.slot[HttpRequestRecord::Url] = Url(kExchange);
        record.slot[HttpRequestRecord::Method] = "GET";
        hanging.push_back(std::make_shared<HttpHandOver>());
        hanging.back()->buffer = WriteRecord(record);
        ASSERT_TRUE(workers.Start(hanging.back()));
    }
    // Each request hangs, so four logged at once prove that none was waiting for another to
    // finish.
    ASSERT_TRUE(WaitUntil([&] { return sim.Log().size() == 4; }, 5000));
    EXPECT_EQ(stack.LiveWorkers(), 4);
    EXPECT_EQ(workers.Threads(), 4);
    // Once they are over, only a few threads stay to wait for more.
    for (const auto& handOver : hanging) handOver->Cancel();
    // LiveWorkers falls to 0 when the requests are over, whereas Threads also counts those waiting
    // for work. The two are therefore awaited separately.
    EXPECT_TRUE(WaitUntil([&] { return stack.LiveWorkers() == 0; }, 1000));
    EXPECT_TRUE(WaitUntil([&] { return workers.Threads() == WorkerRegistry::kIdleWorkers; }, 1000))
        << workers.Threads();
    // Requests one after another run on the waiting threads and start no others.
    for (int i = 0; i < 20; ++i) {
        Text url = Url("/t/page.html");
        EXPECT_EQ(HttpFetch(stack, url), "<p>page</p>");
    }
    // Twenty requests in a row leave the count where it was. Each fetch is over before the next
    // begins, so a waiting thread is there to take it.
    EXPECT_EQ(workers.Threads(), WorkerRegistry::kIdleWorkers);
}

TEST_F(HttpFetchTest, LimitZeroAndNegativeEndAtOnce) {
    sim.AddPage("/t/page.html", "<p>page</p>");
    // The page exists and would be answered at once, so the timeout text shows that the limit is
    // applied as it stands: neither 0 nor a negative number means no limit.
    for (int limit : {0, -5}) {
        Text url = Url("/t/page.html");
        HttpFetchOptions options;
        options.timeLimit = limit;
        const auto start = Clock::now();
        EXPECT_EQ(HttpFetch(stack, url, options), TimeoutMessage()) << limit;
        EXPECT_LT(SecondsSince(start),
                  test::Margin(std::chrono::milliseconds(100)).count() / 1000.0)
            << limit;
    }
}

TEST_F(HttpFetchTest, NestedFetchDuringAWaitWorksAndTheOuterKeepsItsLimit) {
    promosim::Fault fault;
    fault.hang = true;
    sim.SetFault(Endpoint::Exchange, fault);
    sim.AddPage("/t/page.html", "<p>inner</p>");
    Bytes inner;
    // Fires about 100 ms into the outer call, from the events that call dispatches while waiting.
    // The inner fetch thus runs to its end on the same thread and the same stack, inside the outer
    // one's wait.
    QTimer::singleShot(100, [&] {
        Text url = Url("/t/page.html");
        HttpFetchOptions options;
        options.timeLimit = 5;
        inner = HttpFetch(stack, url, options);
    });
    Text url = Url(kExchange);
    HttpFetchOptions options;
    options.timeLimit = 1;
    const auto start = Clock::now();
    EXPECT_EQ(HttpFetch(stack, url, options), TimeoutMessage());
    const double took = SecondsSince(start);
    EXPECT_EQ(inner, "<p>inner</p>");
    EXPECT_GE(took, 1.0);
    // The inner fetch has a limit of 5 seconds, the outer one of 1. A total of about one second
    // shows that the outer limit still counts from its own start and was not restarted or
    // replaced.
    EXPECT_LE(took, 1.0 + test::Margin(std::chrono::milliseconds(300)).count() / 1000.0);
}

TEST_F(HttpFetchTest, ConnectionRefusedGivesAnEmptyBody) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    // Closing frees the port the system had just picked, so a connection to it is refused at once.
    probe.close();
    Text url = "http://127.0.0.1:" + std::to_string(port) + "/";
    HttpFetchOptions options;
    options.timeLimit = 10;
    // A failed connection gives an empty body, which a caller can tell from the timeout text.
    EXPECT_EQ(HttpFetch(stack, url, options), "");
}

// A free loopback port, for a server that cannot pick its own.
int FreePort() {
    // Port 0 lets the system choose. The probe's destructor gives the port up on return, so the
    // server can bind it; 0 as a result means that none was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

bool Accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // Blocks for at most 100 ms per attempt. WaitUntil calls it again until the proxy listens.
    return socket.waitForConnected(100);
}

TEST_F(HttpFetchTest, ThroughAnHttpProxy) {
    const QString tinyproxy = QStringLiteral("/usr/bin/tinyproxy");
    if (!QFile::exists(tinyproxy)) GTEST_SKIP() << "tinyproxy is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int port = FreePort();
    ASSERT_GT(port, 0);
    const QString conf = dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                       "User nobody\nGroup nogroup\nLogLevel Critical\n")
            .arg(port)
            .toUtf8());
    // Closing writes out what is still buffered, so the proxy reads a complete configuration when
    // it starts.
    file.close();
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The -d option keeps tinyproxy in the foreground. As a daemon it would detach, and
    // terminate() at the end would not reach it.
    proxy.start(tinyproxy, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
    ASSERT_TRUE(proxy.waitForStarted(5000));
    // A started process is not yet a listening one, so the port itself is tried before the first
    // request.
    ASSERT_TRUE(WaitUntil([&] { return Accepts(port); }, 5000));

    sim.AddPage("/t/page.html", "<p>proxied</p>");
    Text url = Url("/t/page.html");
    HttpFetchOptions options;
    options.proxy = "127.0.0.1:" + std::to_string(port);
    options.timeLimit = 10;
    EXPECT_EQ(HttpFetch(stack, url, options), "<p>proxied</p>");
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    // The page alone would also arrive by a direct connection. The Via line added on the way
    // proves that the request went through the proxy.
    EXPECT_NE(log[0].Header("Via").find("tinyproxy"), std::string::npos);
    EXPECT_EQ(Count(log[0], "Proxy-Connection"), 0);

    proxy.terminate();
    proxy.waitForFinished(5000);
}

// A TLS server on loopback with a fresh self-signed certificate for 127.0.0.1.
class TlsServer {
public:
    bool Start(const QString& dir) {
        // The certificate's path is kept as a member next to the port; the key is needed only
        // while the server is being built.
        cert = dir + QStringLiteral("/cert.pem");
        const QString key = dir + QStringLiteral("/key.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(
            QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days",
             "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
        server = std::make_unique<httplib::SSLServer>(cert.toStdString().c_str(),
                                                      key.toStdString().c_str());
        if (!server->is_valid()) return false;
        server->Get("/secret", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secret body", "text/plain");
        });
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return false;
        thread = std::thread([this] { server->listen_after_bind(); });
        // Returns only when the server reports that it is running, so the caller can connect as
        // soon as this gives true.
        return WaitUntil([this] { return server->is_running(); }, 5000);
    }
    ~TlsServer() {
        // Start can fail before the server exists or before its thread does, so both are tested. A
        // thread still joinable when destroyed would end the whole process, hence the join after
        // stop.
        if (!server) return;
        server->stop();
        if (thread.joinable()) thread.join();
    }
    QString cert;
    int port = 0;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
};

TEST_F(HttpFetchTest, HttpsVerifiesTheCertificate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Declared after the directory and so destroyed before it: the server ends while its
    // certificate files still exist.
    TlsServer tls;
    ASSERT_TRUE(tls.Start(dir.path()));
    Text url = "https://127.0.0.1:" + std::to_string(tls.port) + "/secret";
    HttpFetchOptions options;
    options.timeLimit = 10;
    // The self-signed certificate is not among the authorities known by default, so the request
    // fails and gives an empty body.
    EXPECT_EQ(HttpFetch(stack, url, options), "");
    // The same request succeeds once the server's own certificate is given as the bundle. That
    // shows the first failure came from the verification, not from the server or the address.
    stack.SetCaBundle(dir.path().toStdString() + "/cert.pem");
    HttpFetchReport report;
    options.report = &report;
    EXPECT_EQ(HttpFetch(stack, url, options), "secret body") << report.detail;
}

}  // namespace
}  // namespace luckycode
