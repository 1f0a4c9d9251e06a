// Tests of promo-sim's fault modes and of stopping it while requests hang or idle.
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <thread>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"

namespace promosim {
namespace {

using simtest::Fetch;
using simtest::Fetched;
using simtest::FetchOptions;

const char kRedeemed[] = "兑换成功，您获得了一次抽奖机会";
// No answer of the service but an endless one is longer.
constexpr size_t kBodyBound = 8 * 1024 * 1024;

// m_skey has to belong to a session of the running simulator, since Signed() reads it at each
// call. A test that restarts m_sim therefore replaces m_skey before it builds new options.
class SimFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options options;
        options.minIntervalMs = 0;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // simulator that did not start.
        ASSERT_TRUE(m_sim.Start(options));
        m_skey = m_sim.CreateSession("bob");
    }
    std::string Url(const std::string& target) const {
        return "http://" + m_sim.HostPort() + target;
    }
    FetchOptions Signed() const {
        FetchOptions options;
        options.cookie = "skey=" + m_skey + "; uin=o1";
        return options;
    }
    // Sends the same code at each call, which is why the table test restarts the simulator between
    // its rows.
    Fetched Redeem(FetchOptions options) {
        return Fetch(Url(simtest::ExchangeTarget("A7K2QX")), options);
    }
    // Waits, with a bound, until the service has logged `count` requests.
    bool WaitForLogSize(size_t count) {
        // Earlier requests of the same test count too, so callers pass the total and not the
        // number still to come.
        return simtest::WaitUntil([&] { return m_sim.Log().size() >= count; });
    }

    PromoSim m_sim;
    std::string m_skey;
};

TEST_F(SimFaultTest, AnswerShapingFaults) {
    struct Row {
        const char* name;
        Endpoint endpoint;
        Fault fault;
        bool follow;
        std::function<void(const Fetched&, PromoSim&, const std::string& skey)> check;
    };
    Fault close, body, endless, zero, lf, big, status, redirect, all;
    close.closeWithoutAnswer = true;
    body.bodyMegabytes = 3;
    endless.endlessBody = true;
    zero.zeroByteInBody = true;
    lf.bareLineFeed = true;
    big.bigHeaders = true;
    status.errorStatus = 503;
    redirect.redirect = true;
    all.errorStatus = 500;
    const Row rows[] = {
        {"close without answer", Endpoint::Exchange, close, false,
         [](const Fetched& f, PromoSim& sim, const std::string& skey) {
             EXPECT_EQ(f.code, CURLE_GOT_NOTHING);
             EXPECT_TRUE(f.headers.empty());
             EXPECT_EQ(sim.DrawChances(skey), 0);  // not processed
         }},
        {"body of 3 MB", Endpoint::Exchange, body, false,
         [](const Fetched& f, PromoSim& sim, const std::string& skey) {
             EXPECT_EQ(f.code, CURLE_OK);
             EXPECT_EQ(f.body.size(), 3u * 1024 * 1024);
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
             EXPECT_EQ(sim.DrawChances(skey), 1);
         }},
        {"endless body without a length", Endpoint::Exchange, endless, false,
         [](const Fetched& f, PromoSim& sim, const std::string& skey) {
             // Still coming when the client's bound ended the transfer.
             EXPECT_EQ(f.code, CURLE_WRITE_ERROR);
             EXPECT_GT(f.body.size(), kBodyBound / 2);
             EXPECT_EQ(f.headers.find("Content-Length"), std::string::npos) << f.headers;
             EXPECT_NE(f.headers.find("Connection: close\r\n"), std::string::npos) << f.headers;
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
             EXPECT_EQ(sim.DrawChances(skey), 1);
         }},
        {"zero byte after the message", Endpoint::Exchange, zero, false,
         [](const Fetched& f, PromoSim&, const std::string&) {
             const size_t msg = f.body.find("\"msg\":\"");
             ASSERT_NE(msg, std::string::npos);
             const size_t closing = f.body.find('"', msg + 7);
             EXPECT_EQ(f.body.find('\0'), closing + 1) << f.body;
             EXPECT_EQ(simtest::Message(f.body.substr(0, f.body.find('\0'))), kRedeemed);
         }},
        {"bare line feed in the message", Endpoint::Exchange, lf, false,
         [](const Fetched& f, PromoSim&, const std::string&) {
             const std::string raw = simtest::RawJsonValue(f.body, "msg");
             EXPECT_NE(raw.find('\n'), std::string::npos) << f.body;
             EXPECT_EQ(raw.find('\r'), std::string::npos);
             std::string joined = simtest::Message(f.body);
             joined.erase(joined.find('\n'), 1);
             EXPECT_EQ(joined, kRedeemed);
         }},
        {"big headers with a cookie past 4 KB", Endpoint::Exchange, big, false,
         [](const Fetched& f, PromoSim&, const std::string&) {
             EXPECT_EQ(f.code, CURLE_OK);
             EXPECT_GT(f.headers.size(), 4096u);
             EXPECT_GT(f.headers.find("Set-Cookie: big=1; Path=/\r\n"), 4096u);
             EXPECT_NE(f.headers.find("Set-Cookie: big=1; Path=/\r\n"), std::string::npos);
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
         }},
        {"error status with the normal body", Endpoint::Exchange, status, false,
         [](const Fetched& f, PromoSim&, const std::string&) {
             EXPECT_EQ(f.status, 503);
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
         }},
        {"redirect not followed", Endpoint::Exchange, redirect, false,
         [](const Fetched& f, PromoSim& sim, const std::string& skey) {
             EXPECT_EQ(f.status, 302);
             EXPECT_NE(f.headers.find("Location: /__sim/redirected?to="), std::string::npos);
             EXPECT_EQ(sim.DrawChances(skey), 0);
         }},
        {"redirect followed answers as the endpoint", Endpoint::Exchange, redirect, true,
         [](const Fetched& f, PromoSim& sim, const std::string& skey) {
             EXPECT_EQ(f.status, 200);
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
             EXPECT_EQ(sim.DrawChances(skey), 1);
             EXPECT_EQ(sim.Log().back().path, "/__sim/redirected");
         }},
        {"All covers every endpoint", Endpoint::All, all, false,
         [](const Fetched& f, PromoSim&, const std::string&) { EXPECT_EQ(f.status, 500); }},
        {"another endpoint's fault does not apply", Endpoint::Draw, close, false,
         [](const Fetched& f, PromoSim&, const std::string&) {
             EXPECT_EQ(f.code, CURLE_OK);
             EXPECT_EQ(simtest::Message(f.body), kRedeemed);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_sim.Stop();
        m_sim.ClearFaults();
        Options options;
        options.minIntervalMs = 0;
        ASSERT_TRUE(m_sim.Start(options));
        m_skey = m_sim.CreateSession("bob");
        m_sim.SetFault(row.endpoint, row.fault);
        FetchOptions options2 = Signed();
        options2.follow = row.follow;
        options2.maxBodyBytes = kBodyBound;
        row.check(Redeem(options2), m_sim, m_skey);
    }
}

TEST_F(SimFaultTest, RedirectedDrawKeepsItsForm) {
    Fault redirect;
    redirect.redirect = true;
    m_sim.SetFault(Endpoint::Draw, redirect);
    // One chance is enough for both requests below, since the first is only redirected and spends
    // nothing.
    m_sim.SetDrawChances(m_skey, 1);
    FetchOptions options = Signed();
    options.method = "POST";
    options.body = simtest::DrawForm(ExpectedGtk(m_skey));
    const Fetched first = Fetch(Url(simtest::kDrawTarget), options);
    // 307 makes the client repeat the POST with its body, whereas after a 302 clients commonly
    // switch to GET and the form would be lost.
    EXPECT_EQ(first.status, 307);
    options.follow = true;
    const Fetched followed = Fetch(Url(simtest::kDrawTarget), options);
    EXPECT_EQ(followed.status, 200);
    EXPECT_FALSE(simtest::RawJsonValue(followed.body, "sPackageName").empty()) << followed.body;
    EXPECT_EQ(m_sim.DrawChances(m_skey), 0);
}

TEST_F(SimFaultTest, LatencyDelaysOnlyItsEndpoint) {
    Fault slow;
    slow.latencyMs = 300;
    m_sim.SetFault(Endpoint::Exchange, slow);
    const Fetched answer = Redeem(Signed());
    // Only a lower bound, so a slow machine cannot fail it.
    EXPECT_GE(answer.elapsedMs, 300);
    EXPECT_EQ(simtest::Message(answer.body), kRedeemed);
    m_sim.ClearFaults();
    EXPECT_EQ(Fetch(Url("/radu/s5/live.html")).status, 200);
}

TEST_F(SimFaultTest, HangingRequestBlocksNothingAndStopEndsIt) {
    Fault hang;
    hang.hang = true;
    m_sim.SetFault(Endpoint::Exchange, hang);

    FetchOptions shortWait = Signed();
    shortWait.timeoutMs = 300;
    // The client gives up by itself after 300 ms, and its request stays in the log as the first
    // entry.
    EXPECT_EQ(Redeem(shortWait).code, CURLE_OPERATION_TIMEDOUT);

    Fetched hung;
    // The thread writes `hung`, so it may be read only after join().
    std::thread client([&] { hung = Redeem(Signed()); });
    // Two entries are the timed-out request and this one, so the second is known to be inside the
    // service before Stop() is called.
    ASSERT_TRUE(WaitForLogSize(2));
    EXPECT_EQ(Fetch(Url("/radu/s5/live.html")).status, 200);  // other requests still served

    const auto start = std::chrono::steady_clock::now();
    m_sim.Stop();
    const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    client.join();
    EXPECT_LT(stopMs, 1000);
    // The hung client gets a broken connection and no late answer, and the redemption is not
    // carried out either.
    EXPECT_NE(hung.code, CURLE_OK);
    EXPECT_TRUE(hung.headers.empty());
    EXPECT_EQ(m_sim.DrawChances(m_skey), 0);
}

// The client outlives Stop(), so its connection is still open and idle then. Stop() must not wait
// for it to close or time out.
TEST_F(SimFaultTest, StopIsPromptWithAnIdleKeepAliveConnection) {
    httplib::Client client("127.0.0.1", m_sim.Port());
    client.set_keep_alive(true);
    const auto result = client.Get("/radu/s5/live.html");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const auto start = std::chrono::steady_clock::now();
    m_sim.Stop();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count(),
              1000);
    // With the simulator gone the request yields an empty result, which converts to false.
    EXPECT_FALSE(client.Get("/radu/s5/live.html"));
}

}  // namespace
}  // namespace promosim
