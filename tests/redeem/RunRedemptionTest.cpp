// Redemption runs against the simulated service, driven through a stand-in for the window.
#include <gtest/gtest.h>

#include <QTimer>
#include <set>
#include <thread>

#include "draw/Draw.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/CannedAnswerServer.h"
#include "support/RunOutcomes.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::FakeTool;
using testing::kExchangePath;
using testing::OutcomesOf;
using testing::RunOutcome;
using testing::RunRedemptionTest;

TEST_F(RunRedemptionTest, RedeemsEveryCodeInOrderAndDrawsAfterEach) {
    sim.ClearLog();
    controls.codeList = Codes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    controls.drawWhileRedeeming = true;
    RunRedemption(context, controls);

    std::vector<std::string> expected = promosim::DemoCodes();
    EXPECT_EQ(RedeemedCodes(), expected);
    // Each code: a GET of its redemption, then a POST of its draw, before the next code's.
    std::set<std::string> randoms;
    const std::vector<testing::CodeRequests> asked = testing::RequestsPerCode(sim.Log());
    ASSERT_EQ(asked.size(), expected.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i].code);
        EXPECT_EQ(asked[i].code, expected[i]);
        ASSERT_EQ(asked[i].exchanges.size(), 1u);
        ASSERT_EQ(asked[i].draws.size(), 1u);
        EXPECT_EQ(asked[i].exchanges[0].method, "GET");
        EXPECT_EQ(asked[i].draws[0].method, "POST");
        EXPECT_EQ(asked[i].draws[0].body, DrawForm(promosim::ExpectedGtk(skey)));
        randoms.insert(asked[i].exchanges[0].Query("t"));
    }
    EXPECT_EQ(sim.Log().size(), 2 * expected.size()) << "nothing else went to the service";
    EXPECT_EQ(randoms.size(), 11u) << "every request carries a fresh random value";

    const std::vector<RunOutcome> outcomes = OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), expected.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(outcomes[i].code.toStdString(), expected[i]);
        EXPECT_FALSE(outcomes[i].message.isEmpty()) << "redemption message";
        EXPECT_TRUE(testing::IsPrizeName(outcomes[i].prize)) << outcomes[i].prize.toStdString();
    }
    EXPECT_EQ(sim.DrawChances(skey), 0);
}

TEST_F(RunRedemptionTest, SpacesAreRemovedAndWrittenBackAndEmptyLinesAreRequested) {
    controls.codeList = " AB CD\r\n\r\nEF\xA1\xA1GH\r\n";
    RunRedemption(context, controls);
    EXPECT_EQ(controls.codeList, "ABCD\r\n\r\nEFGH\r\n");
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{"ABCD", "", "EFGH"}));
    const std::vector<RunOutcome> outcomes = OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1].code, QString()) << "the empty line is sent as it is";

    sim.ClearLog();
    controls.codeList = "A\tB\r\n\r\n\r\n";
    RunRedemption(context, controls);
    const auto requests = Requests(kExchangePath);
    ASSERT_EQ(requests.size(), 3u) << "a list ending in two line ends has one empty item more";
    EXPECT_NE(requests[0].target.find("sKey=A%09B&t="), std::string::npos) << requests[0].target;
}

TEST_F(RunRedemptionTest, StopDuringThePauseBeforeCodeThreeStillRedeemsCodeThree) {
    controls.codeList = Codes({0, 1, 2, 3, 4});
    controls.speed = "300";
    // The stop falls into the pause after code two's answer.
    controls.onRecord = [this](const testing::FakeControls::RecordCall& call) {
        if (call.code == Code(1)) QTimer::singleShot(100, [this] { stopRequested = true; });
    };
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    EXPECT_EQ(OutcomesOf(controls).size(), 3u);
}

TEST_F(RunRedemptionTest, StopBeforeTheRunHasNoEffect) {
    stopRequested = true;
    controls.codeList = Codes({0, 1, 2});
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes().size(), 3u);
}

TEST_F(RunRedemptionTest, PaceAndDrawSwitchAreReadAnewForEveryCode) {
    controls.codeList = Codes({0, 1, 2});
    controls.drawWhileRedeeming = true;
    controls.onRecord = [this](const testing::FakeControls::RecordCall& call) {
        if (call.draw) {  // after the first code's draw
            controls.speed = "400";
            controls.drawWhileRedeeming = false;
        }
    };
    RunRedemption(context, controls);
    const auto exchanges = Requests(kExchangePath);
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_GE(exchanges[1].timeMs - exchanges[0].timeMs, 400);
    EXPECT_GE(exchanges[2].timeMs - exchanges[1].timeMs, 400);
    EXPECT_EQ(Requests("/ams/ame/ame.php").size(), 1u);
}

TEST_F(RunRedemptionTest, ClearingTheBoxDoesNotShortenTheRun) {
    controls.codeList = Codes({0, 1, 2});
    controls.onNotice = [this](size_t) { controls.codeList.clear(); };
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes().size(), 3u);
}

TEST_F(RunRedemptionTest, SecondRunStartedInAPauseRunsWholeBeforeTheFirstGoesOn) {
    controls.codeList = Codes({0, 1});
    controls.speed = "300";
    bool started = false;
    controls.onNotice = [&](size_t) {
        if (started) return;
        started = true;
        controls.codeList = Codes({2, 3});
        QTimer::singleShot(50, [this] { RunRedemption(context, controls); });
    };
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{Code(0), Code(2), Code(3), Code(1)}));
}

TEST_F(RunRedemptionTest, StopInsideASecondRunEndsBothRuns) {
    controls.codeList = Codes({0, 1, 2});
    controls.speed = "200";
    int seen = 0;
    controls.onRecord = [&](const testing::FakeControls::RecordCall&) {
        if (++seen == 1) {
            controls.codeList = Codes({3, 4, 5});
            QTimer::singleShot(20, [this] { RunRedemption(context, controls); });
        } else if (seen == 2) {
            QTimer::singleShot(20, [this] { stopRequested = true; });
        }
    };
    RunRedemption(context, controls);
    // The inner run redeems the code whose pause the stop fell into and ends; the outer run
    // finishes the code it was pausing for and ends at its next test of the flag.
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{Code(0), Code(3), Code(4), Code(1)}));
}

TEST_F(RunRedemptionTest, ClosedWindowEndsTheRunWithoutAnotherRequest) {
    controls.codeList = Codes({0, 1, 2});
    controls.onNotice = [this](size_t) { controls.open = false; };
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes().size(), 1u);
}

class TooFrequentTest : public RunRedemptionTest {
protected:
    // Takes the place of the fixture's own set-up to give the service a limit of 500, which the
    // pace of 600 further down stays above.
    void SetUp() override { StartSim(500); }
};

TEST_F(TooFrequentTest, FastPaceGetsTheServiceRefusalAndTheCodeIsNotRetried) {
    controls.codeList = Codes({0, 1});
    RunRedemption(context, controls);
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{Code(0), Code(1)}));
    std::vector<RunOutcome> outcomes = OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_NE(outcomes[0].message, outcomes[1].message);
    EXPECT_TRUE(outcomes[1].message.contains(QStringLiteral("频繁")))
        << outcomes[1].message.toStdString();

    // At a pace above the limit the same code goes through.
    controls.codeList = Codes({1});
    controls.speed = "600";
    RunRedemption(context, controls);
    outcomes = OutcomesOf(controls);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[2].code.toStdString(), Code(1));
    EXPECT_FALSE(outcomes[2].message.contains(QStringLiteral("频繁")));
}

// Answers of every shape from a server that says exactly what each row gives.
TEST(RedemptionAnswer, TheMessageIsCutOutAfterDecoding) {
    struct Row {
        const char* name;
        std::string answer;
        Text line;
    } rows[] = {
        {"escaped Chinese", "{\"ret\":0,\"msg\":\"\\u4f60\\u597d\"}",
         QStringToGbk(QStringLiteral("你好")) + "\r\n"},
        {"escaped quote ends the message", "{\"msg\":\"a\\\"b\"}", "a\r\n"},
        {"key in another case", "{\"MSG\":\"ok\"}", "ok\r\n"},
        {"bare line feed inside", "{\"msg\":\"line1\nline2\"}", "line1\nline2\r\n"},
        {"no message", "{\"ret\":0}", "\r\n"},
        {"empty answer", "", "\r\n"},
        {"zero byte before the message", std::string("{\0\"msg\":\"x\"}", 12), "\r\n"},
        {"percent escapes", "{\"msg\":\"a%2Fb\"}", "a/b\r\n"},
    };

    testing::CannedAnswerServer server(kExchangePath);
    HttpStack http;
    FakeTool tool(http, {"", server.HostPort(), ""});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.SetAnswer(row.answer);
        tool.controls.notices.clear();
        tool.controls.codeList = "A7K2QX";
        RunRedemption(tool.context, tool.controls);
        EXPECT_EQ(tool.controls.notices, std::vector<Text>{row.line});
    }
}

}  // namespace
}  // namespace luckycode
