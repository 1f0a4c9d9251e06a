// The manual-draw command against the simulated service, and the reading of draw answers.
#include <gtest/gtest.h>

#include <thread>

#include "draw/Draw.h"
#include "draw/SessionToken.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/ManualDraw.h"
#include "support/CannedAnswerServer.h"
#include "support/RunOutcomes.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::DrawTest;
using testing::FakeTool;
using testing::OutcomesOf;
using testing::RunOutcome;

const QString kNoChances = QStringLiteral("您没有抽奖机会或者抽奖机会已经用完");

// The prize of each manual draw, as its record entry holds it.
std::vector<QString> Prizes(const testing::FakeControls& controls) {
    std::vector<QString> prizes;
    for (const RunOutcome& draw : OutcomesOf(controls)) {
        EXPECT_EQ(draw.code, QString());
        EXPECT_EQ(draw.lines.value(0), draw.prize) << "a manual draw's own line";
        prizes.push_back(draw.prize);
    }
    return prizes;
}

TEST_F(DrawTest, PostsTheFormWithTheSessionTokenAndReportsEachPrize) {
    const std::string skey = SignIn();
    sim.SetDrawChances(skey, 2);
    controls.drawCount = "3";
    ManualDraw(context, controls);

    const auto draws = DrawRequests();
    ASSERT_EQ(draws.size(), 3u);
    for (const auto& draw : draws) {
        EXPECT_EQ(draw.method, "POST");
        EXPECT_EQ(draw.target,
                  "/ams/ame/ame.php?ameVersion=0.3&sServiceType=cf&iActivityId=8341"
                  "&sServiceDepartment=x1m1");
        EXPECT_EQ(draw.body, DrawForm(promosim::ExpectedGtk(skey)));
    }
    EXPECT_EQ(lastGtk, promosim::ExpectedGtk(skey));
    const std::vector<QString> prizes = Prizes(controls);
    ASSERT_EQ(prizes.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        // A prize name arrives decoded into GBK, not as percent escapes or "?".
        EXPECT_TRUE(testing::IsPrizeName(prizes[i])) << prizes[i].toStdString();
    }
    EXPECT_EQ(prizes[2], kNoChances);
    EXPECT_EQ(sim.DrawChances(skey), 0);
}

TEST_F(DrawTest, DrawCountIsReadWithTextToInt) {
    SignIn();
    struct Row {
        Text count;
        size_t draws;
    } rows[] = {{"", 0},    {"0", 0},      {"-3", 0},
                {"abc", 0}, {"12abc", 12}, {"\xA3\xB2\xA3\xB0", 20} /* full-width 20 */};
    size_t before = 0;
    for (const Row& row : rows) {
        controls.drawCount = row.count;
        controls.recordCalls.clear();
        ManualDraw(context, controls);
        EXPECT_EQ(DrawRequests().size() - before, row.draws) << row.count;
        EXPECT_EQ(controls.recordCalls.size(), row.draws) << row.count;
        before = DrawRequests().size();
    }
}

TEST_F(DrawTest, NotSignedInSendsTheSeedTokenAndGetsAnEmptyLine) {
    controls.drawCount = "1";
    ManualDraw(context, controls);
    const auto draws = DrawRequests();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].body, DrawForm("5381"));
    EXPECT_EQ(Prizes(controls), std::vector<QString>{QString()});
}

TEST_F(DrawTest, ClosedWindowEndsAManualDraw) {
    SignIn();
    controls.drawCount = "1000000";
    controls.onRecord = [this](const testing::FakeControls::RecordCall&) {
        if (controls.recordCalls.size() == 3) controls.open = false;
    };
    ManualDraw(context, controls);
    EXPECT_EQ(DrawRequests().size(), 3u);
}

// Answers of every shape from a server that says exactly what each row gives.
TEST(DrawAnswer, ReportsThePrizeOrTheNoChancesLine) {
    const std::string marker =
        "\\u5bf9\\u4e0d\\u8d77\\uff0c\\u60a8\\u6ca1\\u6709\\u62bd\\u5956\\u673a\\u4f1a\\u6216"
        "\\u8005\\u62bd\\u5956\\u673a\\u4f1a\\u5df2\\u7ecf\\u7528\\u5b8c\\uff01";
    std::string upperMarker = marker;
    for (char& c : upperMarker)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    const QString prize = QStringLiteral("奖品");
    struct Row {
        const char* name;
        std::string answer;
        QString prize;  // the draw's line, as its record entry holds it
    } rows[] = {
        {"no chances", "{\"ret\":1,\"msg\":\"" + marker + "\"}", kNoChances},
        {"no chances beside a prize",
         "{\"sPackageName\":\"%E5%A5%96%E5%93%81\",\"msg\":\"" + marker + "\"}", kNoChances},
        {"upper-case marker is not it", "{\"msg\":\"" + upperMarker + "\"}", QString()},
        {"percent-encoded prize", "{\"sPackageName\":\"%E5%A5%96%E5%93%81\"}", prize},
        {"lower-case percent digits", "{\"sPackageName\":\"%e5%a5%96%e5%93%81\"}", prize},
        {"plain UTF-8 prize", "{\"sPackageName\":\"\xE5\xA5\x96\xE5\x93\x81\"}", prize},
        {"key in another case", "{\"spackagename\":\"ok\"}", QStringLiteral("ok")},
        {"no key", "{\"ret\":101,\"msg\":\"error\"}", QString()},
        {"empty answer", "", QString()},
        {"zero byte before the key", std::string("{\"x\":1}\0{\"sPackageName\":\"a\"}", 29),
         QString()},
    };

    testing::CannedAnswerServer server("/ams/ame/ame.php");
    HttpStack http;
    FakeTool tool(http, {"", "", server.HostPort()});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.SetAnswer(row.answer);
        tool.controls.recordCalls.clear();
        tool.controls.notices.clear();
        DrawOnce(tool.context, tool.controls);
        EXPECT_EQ(Prizes(tool.controls), std::vector<QString>{row.prize});
    }
}

}  // namespace
}  // namespace luckycode
