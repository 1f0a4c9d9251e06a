// A session of an https page calls the service on the https port the host variables name, also
// for hosts given bare with another port: a plain port is never spoken to in TLS.
#include <gtest/gtest.h>

#include <algorithm>

#include "draw/Draw.h"
#include "http/HttpsHosts.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/RunOutcomes.h"
#include "support/TestCertificates.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode::testing {
namespace {

TEST(HttpsService, RedemptionsAndDrawsOfAnHttpsPageReachTheServiceOnItsHttpsPort) {
    const testsupport::TestCertificates certificates({"localhost"});
    ASSERT_TRUE(certificates.Made());
    promosim::PromoSim sim;
    promosim::Options options;
    options.minIntervalMs = 0;
    options.tlsCertificateFile = certificates.Certificate();
    options.tlsKeyFile = certificates.Key();
    ASSERT_TRUE(sim.Start(options));
    ASSERT_NE(sim.HttpsPort(), 443);

    HttpStack http;
    http.SetCaBundle(certificates.Authority());
    // The page on https on a port of its own; the redemption bare on the service's plain port,
    // which answers only 301; the draw bare on a port where nothing listens.
    ServiceHosts hosts;
    hosts.promotionHost = "https://" + sim.HttpsHostPort();
    hosts.activityHost = sim.HostPort();
    hosts.drawHost = "127.0.0.1:9";
    http.KnownHttpsHosts().NoteServiceHosts(hosts);
    FakeTool tool(http, hosts);
    tool.controls.browserAddress = "https://" + sim.HttpsHostPort() + "/radu/s5/live.html";
    // The browser's sign-in on https leaves a Secure session cookie.
    const std::string skey = sim.CreateSession("tester");
    http.Cookies().StoreFromResponse("https://127.0.0.1/",
                                     "skey=" + skey + "; Path=/; Secure; HttpOnly");

    const std::vector<std::string>& codes = promosim::DemoCodes();
    tool.controls.codeList = codes[0] + "\r\n" + codes[1];
    tool.controls.drawWhileRedeeming = true;
    RunRedemption(tool.context, tool.controls);

    const auto exchanges = RequestsTo(sim, kExchangePath);
    ASSERT_EQ(exchanges.size(), 2u);
    const auto draws = RequestsTo(sim, kDrawPath);
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& request : sim.Log()) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.scheme, "https") << "nothing of the session goes to a plain port";
    }
    EXPECT_EQ(exchanges[0].Query("sKey"), codes[0]);
    EXPECT_EQ(exchanges[1].Query("sKey"), codes[1]);
    EXPECT_NE(draws[0].body.find("g_tk=" + promosim::ExpectedGtk(skey)), std::string::npos);

    // Each code: the service's "redeemed" answer, and a prize from its draw.
    const std::vector<RunOutcome> outcomes = OutcomesOf(tool.controls);
    ASSERT_EQ(outcomes.size(), 2u);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].code.toStdString(), codes[i]);
        EXPECT_TRUE(outcomes[i].message.startsWith(QStringLiteral("兑换成功")));
        EXPECT_TRUE(IsPrizeName(outcomes[i].prize)) << outcomes[i].prize.toStdString();
    }
}

}  // namespace
}  // namespace luckycode::testing
