// A redemption request that runs into the real default limit of 60 seconds: an empty line, and
// the run goes on.
#include <gtest/gtest.h>

#include <chrono>

#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/RunOutcomes.h"
#include "support/TimingMargin.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

TEST(RunTimeout, TimedOutCodeSaysSoAndTheNextCodeFollows) {
    promosim::PromoSim sim;
    promosim::Options options;
    options.minIntervalMs = 0;
    ASSERT_TRUE(sim.Start(options));
    HttpStack http;
    testing::SignInToSim(sim, http);

    testing::FakeTool tool(http, {sim.HostPort(), sim.HostPort(), sim.HostPort()});
    testing::FakeControls& controls = tool.controls;
    controls.codeList = promosim::DemoCodes()[0] + "\r\n" + promosim::DemoCodes()[1];
    controls.onNotice = [&](size_t) { sim.ClearFaults(); };

    promosim::Fault hang;
    hang.hang = true;
    sim.SetFault(promosim::Endpoint::Exchange, hang);
    const auto start = std::chrono::steady_clock::now();
    RunRedemption(tool.context, tool.controls);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_GE(took, std::chrono::seconds(60));
    EXPECT_LT(took, std::chrono::seconds(60) + test::Margin(std::chrono::milliseconds(1500)));
    const std::vector<testing::RunOutcome> outcomes = testing::OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].lines.value(0), "无应答：超时 60 秒");
    EXPECT_FALSE(outcomes[1].message.isEmpty()) << "the next code is answered";
}

}  // namespace
}  // namespace luckycode
