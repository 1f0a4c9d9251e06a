// Tests of promo-sim over TLS: the https port serves the service with Strict-Transport-Security,
// the plain port sends every request there with 301, the session cookies are Secure, and the
// request log tells the two schemes apart.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"
#include "support/TestCertificates.h"

namespace promosim {
namespace {

using simtest::Fetch;
using simtest::FetchOptions;
using testsupport::TestCertificates;

// Drives a simulator that listens on two ports, one plain and one with a generated certificate,
// through a curl-based client that checks certificates. The certificate set belongs to the suite,
// while each test has its own simulator, which it starts through the fixture or directly. Ports
// are known once the simulator runs, so addresses and client options are built after the start. A
// request then goes to a site name mapped to loopback, and the test compares the answer, the
// request log and the session's draw chances.
const char kDomain[] = "example.com";
const std::vector<std::string> kNames = {"www.example.com", "login.example.com", "act.example.com",
                                         "draw.example.com"};
// The whole line with its line end, so an answer with another max-age or a further directive does
// not match.
const char kHsts[] = "Strict-Transport-Security: max-age=31536000\r\n";
const char kRedeemed[] = "兑换成功，您获得了一次抽奖机会";

// The value of the first header line `name` (as sent, "Name: value"); empty when missing.
std::string HeaderLine(const std::string& headers, const std::string& name) {
    // `name` goes into the pattern unescaped, so it must hold no regex characters, and its case
    // has to match. The group before it ties the match to a line start: for "Location", a line
    // "X-Location: a" is passed over and "Location: b" gives "b".
    std::smatch m;
    return std::regex_search(headers, m, std::regex("(^|\r\n)" + name + ": ([^\r\n]*)\r\n"))
               ? std::string(m[2])
               : std::string();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". An empty `part` would give the text's length plus one.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// GoogleTest builds a new fixture object for each test, so m_sim starts out stopped and is not
// shared, while the static certificate set lives from SetUpTestSuite to TearDownTestSuite.
class PromoSimTlsTest : public ::testing::Test {
protected:
    // openssl makes the certificates once for the suite: a test's own would cost a process each.
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(kNames); }
    // Releases the set when the suite ends and not at process exit, when other statics are being
    // destroyed as well.
    static void TearDownTestSuite() { s_certificates.reset(); }

    // Starts m_sim with both ports open, in the site mode or on the single host. It returns void
    // because a failing ASSERT leaves with a plain return, which ends this helper and not the test
    // that called it.
    void StartTls(bool site) {
        ASSERT_TRUE(s_certificates->Made()) << "openssl could not make the test certificates";
        // Lets one test call this repeatedly, as the loop over both modes does. On a first call
        // there is nothing running to stop.
        m_sim.Stop();
        Options options;
        options.minIntervalMs = 0;
        if (site) options.siteDomain = kDomain;
        options.tlsCertificateFile = s_certificates->Certificate();
        options.tlsKeyFile = s_certificates->Key();
        ASSERT_TRUE(m_sim.Start(options));
        ASSERT_NE(m_sim.HttpsPort(), 0);
        // The redirect tests need two separate listeners; with one shared port they could not tell
        // which of them answered.
        ASSERT_NE(m_sim.HttpsPort(), m_sim.Port());
    }

    // Options that reach the site's names on both ports and trust the test authority only.
    FetchOptions Reaching() const {
        // The ports are written into the entries below, so this has to be called after the
        // simulator has started, and again after a restart.
        FetchOptions options;
        options.caFile = s_certificates->Authority();
        for (const std::string& name : kNames) {
            for (const int port : {m_sim.Port(), m_sim.HttpsPort()})
                options.resolve.push_back(name + ":" + std::to_string(port) + ":127.0.0.1");
        }
        return options;
    }
    // `target` is appended unchanged, so it must begin with a slash and already be
    // percent-encoded.
    std::string HttpUrl(const std::string& name, const std::string& target) const {
        return "http://" + name + ":" + std::to_string(m_sim.Port()) + target;
    }
    std::string HttpsUrl(const std::string& name, const std::string& target) const {
        return "https://" + name + ":" + std::to_string(m_sim.HttpsPort()) + target;
    }

    // Null before SetUpTestSuite and after TearDownTestSuite.
    static std::unique_ptr<TestCertificates> s_certificates;
    PromoSim m_sim;
};

std::unique_ptr<TestCertificates> PromoSimTlsTest::s_certificates;

// Sends nine requests in each of the two modes with a session that could redeem and draw, so a
// request that was served by mistake would show in the answer or in the session's chances.
TEST_F(PromoSimTlsTest, PlainPortSendsEveryRequestToHttpsAndServesNothing) {
    // `host` decides where the client connects, and a "Host:" entry in `headers` replaces the Host
    // line it would send. The last two fields differ only where the Host line gives no usable
    // name.
    struct Row {
        const char* name;
        const char* method;
        std::string host;  // the name in the address
        std::string target;
        std::vector<std::string> headers;
        std::string siteLocationName;    // the name in Location in the site mode
        std::string singleLocationName;  // ... and on the single host
    };
    // Three rows send this same code to the plain port, and the https request after the rows
    // redeems it.
    const std::string exchange = simtest::ExchangeTarget("A7K2QX");
    const Row rows[] = {
        {"GET, query kept byte for byte",
         "GET",
         "www.example.com",
         "/radu/s5/live.html?a=1&b=%E4%B8%AD+c&c",
         {},
         "www.example.com",
         "www.example.com"},
        {"redemption, not served",
         "GET",
         "act.example.com",
         exchange,
         {},
         "act.example.com",
         "act.example.com"},
        {"POST of the draw form, not served",
         "POST",
         "draw.example.com",
         simtest::kDrawTarget,
         {},
         "draw.example.com",
         "draw.example.com"},
        {"HEAD",
         "HEAD",
         "www.example.com",
         "/radu/s5/live.html",
         {},
         "www.example.com",
         "www.example.com"},
        {"path of no endpoint",
         "GET",
         "login.example.com",
         "/no/such%20page?x=1",
         {},
         "login.example.com",
         "login.example.com"},
        {"the request log too",
         "GET",
         "www.example.com",
         "/__sim/log",
         {},
         "www.example.com",
         "www.example.com"},
        {"no Host line: the endpoint's own name",
         "GET",
         "127.0.0.1",
         exchange,
         {"Host:"},
         "act.example.com",
         "127.0.0.1"},
        {"a Host that is no plain name is not repeated",
         "GET",
         "127.0.0.1",
         exchange,
         {"Host: evil.example.org/x"},
         "act.example.com",
         "127.0.0.1"},
        {"Host in capitals",
         "GET",
         "127.0.0.1",
         "/radu/s5/live.html",
         {"Host: WWW.Example.COM:1"},
         "www.example.com",
         "www.example.com"},
    };
    for (const bool site : {true, false}) {
        SCOPED_TRACE(site ? "site mode" : "single host");
        StartTls(site);
        const std::string skey = m_sim.CreateSession("bob");
        // A draw carried out alone would leave 0 chances and a redemption alone would leave 2, so
        // the count has to be 1 after the rows.
        m_sim.SetDrawChances(skey, 1);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // Leaves the log with this row's request alone, which the size check below counts on.
            m_sim.ClearLog();
            FetchOptions options = Reaching();
            options.method = row.method;
            options.cookie = "skey=" + skey;
            options.headers = row.headers;
            // The token matches the session, so a draw that is not carried out cannot be put down
            // to a bad form.
            if (options.method == "POST") options.body = simtest::DrawForm(ExpectedGtk(skey));
            // The client follows redirects only when asked to, so the 301 itself is what comes
            // back.
            const simtest::Fetched answer = Fetch(HttpUrl(row.host, row.target), options);
            ASSERT_EQ(answer.code, CURLE_OK);
            EXPECT_EQ(answer.status, 301);
            const std::string name = site ? row.siteLocationName : row.singleLocationName;
            // The target must come back exactly as sent. Decoding and encoding again could turn
            // "+c" into "%20c" or change the bare "&c" in the first row.
            EXPECT_EQ(HeaderLine(answer.headers, "Location"),
                      "https://" + name + ":" + std::to_string(m_sim.HttpsPort()) + row.target);
            EXPECT_LE(answer.body.size(), 64u);
            // Nothing of the service: no cookie, no JSON, and no HSTS, which means nothing over
            // plain http.
            EXPECT_EQ(answer.headers.find("Set-Cookie"), std::string::npos);
            EXPECT_EQ(answer.headers.find("Strict-Transport-Security"), std::string::npos);
            EXPECT_EQ(answer.body.find("\"ret\""), std::string::npos);
            const std::vector<LoggedRequest> log = m_sim.Log();
            // Must stop the test on failure, since log[0] is read next. A redirected request is
            // logged like a served one, with its target still encoded.
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].scheme, "http");
            EXPECT_EQ(log[0].method, row.method);
            EXPECT_EQ(log[0].target, row.target);
        }
        // Neither the redemption nor the draw sent to the plain port was carried out.
        EXPECT_EQ(m_sim.DrawChances(skey), 1);
        FetchOptions redeem = Reaching();
        redeem.cookie = "skey=" + skey;
        const std::string activity = site ? "act.example.com" : "127.0.0.1";
        EXPECT_EQ(simtest::Message(Fetch(HttpsUrl(activity, exchange), redeem).body), kRedeemed);
    }
}

// Sends one request per kind of answer, errors included, then checks that the client refuses the
// connection when either the authority or the name is wrong.
TEST_F(PromoSimTlsTest, HttpsServesTheServiceWithHstsOnEveryAnswer) {
    StartTls(true);
    const std::string skey = m_sim.CreateSession("bob");
    struct Row {
        const char* name;
        const char* method;
        std::string host;
        std::string target;
        long status;
        // An empty string asks nothing of the body, since find("") gives 0. That suits HEAD, which
        // has no body.
        const char* bodyHolds;
    };
    // The order matters: a new session has no chances, so the redemption has to come before the
    // draw that spends its chance. The request log comes last, when the earlier rows have already
    // put https entries into it.
    const Row rows[] = {
        {"live page", "GET", "www.example.com", "/radu/s5/live.html", 200, "id=\"chances\""},
        {"live page, HEAD", "HEAD", "www.example.com", "/radu/s5/live.html", 200, ""},
        {"redemption", "GET", "act.example.com", simtest::ExchangeTarget("B3M9TZ"), 200,
         "\"ret\":0"},
        {"draw", "POST", "draw.example.com", simtest::kDrawTarget, 200, "sPackageName"},
        {"sign-in frame", "GET", "login.example.com", "/radu/s5/login-frame.html", 200,
         "name=\"mode\" value=\"frame\""},
        {"not found", "GET", "www.example.com", "/no/such/page", 404, ""},
        {"endpoint on the wrong name", "GET", "draw.example.com", "/radu/s5/live.html", 404, ""},
        {"request log", "GET", "www.example.com", "/__sim/log", 200, "\"scheme\":\"https\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions options = Reaching();
        options.method = row.method;
        options.cookie = "skey=" + skey;
        if (options.method == "POST") options.body = simtest::DrawForm(ExpectedGtk(skey));
        const simtest::Fetched answer = Fetch(HttpsUrl(row.host, row.target), options);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, row.status);
        // Exactly one, so a header added twice fails as well as a missing one.
        EXPECT_EQ(Count(answer.headers, kHsts), 1u) << answer.headers;
        EXPECT_NE(answer.body.find(row.bodyHolds), std::string::npos) << answer.body;
    }

    // The certificate served is the one given: an authority that did not sign it refuses it, and
    // so does a name it does not hold.
    TestCertificates other(kNames);
    ASSERT_TRUE(other.Made());
    FetchOptions untrusted = Reaching();
    untrusted.caFile = other.Authority();
    EXPECT_EQ(Fetch(HttpsUrl("www.example.com", "/radu/s5/live.html"), untrusted).code,
              CURLE_PEER_FAILED_VERIFICATION);
    FetchOptions otherName = Reaching();
    // Without this entry the request would fail at name lookup, with another curl code, and never
    // get as far as the certificate.
    otherName.resolve.push_back("www.example.org:" + std::to_string(m_sim.HttpsPort()) +
                                ":127.0.0.1");
    EXPECT_EQ(Fetch(HttpsUrl("www.example.org", "/radu/s5/live.html"), otherName).code,
              CURLE_PEER_FAILED_VERIFICATION);
}

// Follows one session from sign-in through redemption and draw to sign-out, taking its cookies
// from the sign-in answer and not from CreateSession.
TEST_F(PromoSimTlsTest, SiteSessionCookiesAreSecureAndThePagesSpeakHttps) {
    StartTls(true);
    const std::string port = std::to_string(m_sim.HttpsPort());
    // Used both inside a regex and as plain text. Its only special characters are dots, which also
    // match themselves. Browsers accept SameSite=None only together with Secure.
    const std::string attributes = "; Domain=example.com; Path=/; Secure; HttpOnly; SameSite=None";

    FetchOptions post = Reaching();
    post.method = "POST";
    post.body = "username=alice&password=secret&mode=frame";
    const simtest::Fetched signIn = Fetch(HttpsUrl("login.example.com", "/radu/s5/login"), post);
    EXPECT_EQ(signIn.status, 200);
    std::smatch m;
    // Asks for the two cookies on consecutive lines, skey first, each with exactly these
    // attributes. The groups keep the bare values. `m` points into signIn.headers, so signIn has
    // to stay alive while `m` is used, which goes on until the draw.
    ASSERT_TRUE(
        std::regex_search(signIn.headers, m,
                          std::regex("Set-Cookie: skey=(@[A-Za-z0-9]{9})" + attributes +
                                     "\r\nSet-Cookie: uin=(o[0-9]+)" + attributes + "\r\n")))
        << signIn.headers;
    const std::string cookie = "skey=" + std::string(m[1]) + "; uin=" + std::string(m[2]);
    // The signed-in page tells the live page at its https origin.
    EXPECT_NE(
        signIn.body.find("page.postMessage('signed-in', 'https://www.example.com:" + port + "')"),
        std::string::npos)
        << signIn.body;

    // No cookie is sent, so this is the page for a visitor who is not signed in, with its frame
    // and window links to the login name.
    const std::string signedOut =
        Fetch(HttpsUrl("www.example.com", "/radu/s5/live.html"), Reaching()).body;
    const std::string login = "https://login.example.com:" + port;
    // An origin includes a port that is not the scheme's default, so the comparison with
    // event.origin in the page would fail if the port were left out.
    for (const std::string& part : {"src=\"" + login + "/radu/s5/login-frame.html\"",
                                    "window.open('" + login + "/radu/s5/login-window.html'",
                                    "event.origin === '" + login + "'"}) {
        EXPECT_NE(signedOut.find(part), std::string::npos) << part;
    }
    // Browsers block a plain http frame inside an https page, so not one such address may be left.
    EXPECT_EQ(signedOut.find("http://"), std::string::npos);

    // The session works over https end to end: redeem, then draw with its token.
    FetchOptions session = Reaching();
    session.cookie = cookie;
    EXPECT_EQ(
        simtest::Message(
            Fetch(HttpsUrl("act.example.com", simtest::ExchangeTarget("C8P4WN")), session).body),
        kRedeemed);
    // Copied from `session` to keep the cookie. The redemption above has to come first, as it
    // gives the chance spent here.
    FetchOptions draw = session;
    draw.method = "POST";
    draw.body = simtest::DrawForm(ExpectedGtk(m[1]));
    EXPECT_FALSE(
        simtest::RawJsonValue(Fetch(HttpsUrl("draw.example.com", simtest::kDrawTarget), draw).body,
                              "sPackageName")
            .empty());

    const simtest::Fetched signOut = Fetch(HttpsUrl("www.example.com", "/radu/s5/logout"), session);
    // A browser drops a cookie only when name, domain and path match the stored one, so the
    // sign-out lines repeat the sign-in attributes and add Max-Age=0.
    EXPECT_NE(signOut.headers.find("Set-Cookie: skey=" + attributes + "; Max-Age=0\r\n"),
              std::string::npos)
        << signOut.headers;
    EXPECT_NE(signOut.headers.find("Set-Cookie: uin=" + attributes + "; Max-Age=0\r\n"),
              std::string::npos);
}

TEST_F(PromoSimTlsTest, TheLogTellsWhichSchemeEachRequestCameBy) {
    StartTls(true);
    // The answer is a redirect that the client does not follow; following it would add a third
    // entry to the log.
    Fetch(HttpUrl("www.example.com", "/radu/s5/live.html?via=http"), Reaching());
    Fetch(HttpsUrl("www.example.com", "/radu/s5/live.html?via=https"), Reaching());
    const std::vector<LoggedRequest> log = m_sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].scheme, "http");
    EXPECT_EQ(log[0].Query("via"), "http");
    EXPECT_EQ(log[1].scheme, "https");
    EXPECT_EQ(log[1].Query("via"), "https");

    // Read after the size check, because this request is logged too.
    const std::string json = Fetch(HttpsUrl("www.example.com", "/__sim/log"), Reaching()).body;
    // The text spans three neighbouring fields, so the scheme is tied to the request with this
    // very target.
    const size_t overHttp = json.find(
        "\"scheme\":\"http\",\"method\":\"GET\",\"target\":"
        "\"/radu/s5/live.html?via=http\"");
    const size_t overHttps = json.find(
        "\"scheme\":\"https\",\"method\":\"GET\",\"target\":"
        "\"/radu/s5/live.html?via=https\"");
    EXPECT_NE(overHttp, std::string::npos) << json;
    EXPECT_NE(overHttps, std::string::npos) << json;
    // Entries are listed oldest first.
    EXPECT_LT(overHttp, overHttps);
}

// Starts the simulator directly, without the two TLS files, and checks that port 0 and empty
// strings stand for the missing https side.
TEST_F(PromoSimTlsTest, WithoutTlsThePlainPortServesAsBeforeAndLogsHttp) {
    Options options;
    options.minIntervalMs = 0;
    options.siteDomain = kDomain;
    ASSERT_TRUE(m_sim.Start(options));
    EXPECT_EQ(m_sim.HttpsPort(), 0);
    EXPECT_EQ(m_sim.HttpsHostPort(), "");
    EXPECT_EQ(m_sim.HttpsHostPort(SiteRole::Draw), "");
    FetchOptions post = Reaching();
    post.method = "POST";
    post.body = "username=alice&password=secret&mode=frame";
    const simtest::Fetched signIn = Fetch(HttpUrl("login.example.com", "/radu/s5/login"), post);
    EXPECT_EQ(signIn.status, 200);
    EXPECT_EQ(signIn.headers.find("Strict-Transport-Security"), std::string::npos);
    // The line end right after "Path=/" rules out further attributes. With Secure, a browser would
    // not keep a cookie that came over plain http.
    EXPECT_TRUE(std::regex_search(
        signIn.headers,
        std::regex("Set-Cookie: skey=@[A-Za-z0-9]{9}; Domain=example.com; Path=/\r\n")))
        << signIn.headers;
    const std::vector<LoggedRequest> log = m_sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].scheme, "http");
}

// A role gives its site name and no role gives the loopback address, even in the site mode. The
// https port falls back to 0 once the simulator stops.
TEST_F(PromoSimTlsTest, HostPortsNameBothPorts) {
    StartTls(true);
    const std::string http = std::to_string(m_sim.Port());
    const std::string https = std::to_string(m_sim.HttpsPort());
    EXPECT_EQ(m_sim.HostPort(SiteRole::Activity), "act.example.com:" + http);
    EXPECT_EQ(m_sim.HttpsHostPort(SiteRole::Activity), "act.example.com:" + https);
    EXPECT_EQ(m_sim.HttpsHostPort(SiteRole::Live), "www.example.com:" + https);
    EXPECT_EQ(m_sim.HttpsHostPort(), "127.0.0.1:" + https);
    m_sim.Stop();
    EXPECT_EQ(m_sim.HttpsPort(), 0);
}

TEST_F(PromoSimTlsTest, StartRefusesTlsItCannotSetUp) {
    // Without real files each row would be refused merely because its files are missing, and the
    // test would pass without trying the mismatched pairs.
    ASSERT_TRUE(s_certificates->Made());
    struct Row {
        const char* name;
        std::string certificate;
        std::string key;
    };
    const Row rows[] = {
        {"certificate without a key", s_certificates->Certificate(), ""},
        {"key without a certificate", "", s_certificates->Key()},
        {"no such certificate file", s_certificates->Folder() + "/missing.pem",
         s_certificates->Key()},
        {"a key where the certificate goes", s_certificates->Key(), s_certificates->Key()},
        {"a certificate where the key goes", s_certificates->Certificate(),
         s_certificates->Certificate()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new simulator for each row, so the zero ports below cannot be left over from an
        // earlier one. They also show that a refused start does not keep the plain port open.
        PromoSim sim;
        Options options;
        options.tlsCertificateFile = row.certificate;
        options.tlsKeyFile = row.key;
        EXPECT_FALSE(sim.Start(options));
        EXPECT_EQ(sim.Port(), 0);
        EXPECT_EQ(sim.HttpsPort(), 0);
    }
}

}  // namespace
}  // namespace promosim
