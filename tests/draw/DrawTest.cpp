// Draw requests against the simulated service, and the reading of draw answers.
#include <gtest/gtest.h>

#include <thread>

#include "draw/Draw.h"
#include "draw/SessionToken.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/CannedAnswerServer.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::DrawTest;
using testing::FakeTool;

// The expected notice byte for byte: GBK text with its line end, so a test can compare it with a
// whole notice.
const Text kNoChancesLine =
    QStringToGbk(QStringLiteral("您没有抽奖机会或者抽奖机会已经用完")) + "\r\n";

// Three draws are asked for with only two chances. The third request is still sent and answered
// with the no-chances line, so a refusal neither stops the loop nor goes unreported.
TEST_F(DrawTest, PostsTheFormWithTheSessionTokenAndReportsEachPrize) {
    const std::string skey = SignIn();
    sim.SetDrawChances(skey, 2);
    controls.drawCount = "3";
    ManualDraw(context);

    const auto draws = DrawRequests();
    // An ASSERT, since the checks below rely on there being three draws.
    ASSERT_EQ(draws.size(), 3u);
    for (const auto& draw : draws) {
        EXPECT_EQ(draw.method, "POST");
        EXPECT_EQ(draw.target,
                  "/ams/ame/ame.php?ameVersion=0.3&sServiceType=cf&iActivityId=8341"
                  "&sServiceDepartment=x1m1");
        EXPECT_EQ(draw.body, DrawForm(promosim::ExpectedGtk(skey)));
    }
    EXPECT_EQ(lastGtk, promosim::ExpectedGtk(skey));
    ASSERT_EQ(controls.notices.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const Text& prize = controls.notices[i];
        // Guards the substr below: size() - 2 is unsigned and would wrap for a shorter text. It
        // also proves there is a name before the line end.
        ASSERT_GT(prize.size(), 2u);
        EXPECT_EQ(prize.substr(prize.size() - 2), "\r\n");
        // A prize name arrives decoded into GBK, not as percent escapes or "?".
        EXPECT_EQ(prize.find('%'), Text::npos) << prize;
        EXPECT_FALSE(GbkToQString(prize).contains(u'?'));
    }
    EXPECT_EQ(controls.notices[2], kNoChancesLine);
    EXPECT_EQ(sim.DrawChances(skey), 0);
}

// Text without leading digits, zero and negative counts give no draw at all. Leading digits count
// up to the first other character, and full-width GBK digits count like ASCII ones.
TEST_F(DrawTest, DrawCountIsReadWithTextToInt) {
    SignIn();
    struct Row {
        Text count;
        size_t draws;
    } rows[] = {{"", 0},    {"0", 0},      {"-3", 0},
                {"abc", 0}, {"12abc", 12}, {"\xA3\xB2\xA3\xB0", 20} /* full-width 20 */};
    // The request log grows over all rows, so each row is measured against the total before it:
    // the last row finds 32 requests, less the 12 already there, which is 20.
    size_t before = 0;
    for (const Row& row : rows) {
        controls.drawCount = row.count;
        controls.notices.clear();
        ManualDraw(context);
        EXPECT_EQ(DrawRequests().size() - before, row.draws) << row.count;
        EXPECT_EQ(controls.notices.size(), row.draws) << row.count;
        before = DrawRequests().size();
    }
}

// Without an skey the token is the hash of an empty text, the bare seed 5381. The draw is sent all
// the same.
TEST_F(DrawTest, NotSignedInSendsTheSeedTokenAndGetsAnEmptyLine) {
    controls.drawCount = "1";
    ManualDraw(context);
    const auto draws = DrawRequests();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].body, DrawForm("5381"));
    EXPECT_EQ(controls.notices, std::vector<Text>{"\r\n"});
}

TEST_F(DrawTest, ClosedWindowEndsAManualDraw) {
    SignIn();
    controls.drawCount = "1000000";
    // The count is far too large to run out, so only the closed window can end the loop. It closes
    // during the third notice, and no fourth request may follow.
    controls.onNotice = [this](size_t count) {
        if (count == 3) controls.open = false;
    };
    ManualDraw(context);
    EXPECT_EQ(DrawRequests().size(), 3u);
}

// Answers of every shape from a server that says exactly what each row gives.
TEST(DrawAnswer, ReportsThePrizeOrTheNoChancesLine) {
    const std::string marker =
        "\\u5bf9\\u4e0d\\u8d77\\uff0c\\u60a8\\u6ca1\\u6709\\u62bd\\u5956\\u673a\\u4f1a\\u6216"
        "\\u8005\\u62bd\\u5956\\u673a\\u4f1a\\u5df2\\u7ecf\\u7528\\u5b8c\\uff01";
    // The same characters to a JSON parser, but other bytes. The row using it expects an empty
    // line, so the marker is matched as raw text with lower-case digits.
    std::string upperMarker = marker;
    for (char& c : upperMarker)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    const Text prize = QStringToGbk(QStringLiteral("奖品"));
    // The zero-byte row gives its length because a string built from the bare literal would end at
    // that byte. Its key lies behind the zero and must not be found.
    struct Row {
        const char* name;
        std::string answer;
        Text line;
    } rows[] = {
        {"no chances", "{\"ret\":1,\"msg\":\"" + marker + "\"}", kNoChancesLine},
        {"no chances beside a prize",
         "{\"sPackageName\":\"%E5%A5%96%E5%93%81\",\"msg\":\"" + marker + "\"}", kNoChancesLine},
        {"upper-case marker is not it", "{\"msg\":\"" + upperMarker + "\"}", "\r\n"},
        {"percent-encoded prize", "{\"sPackageName\":\"%E5%A5%96%E5%93%81\"}", prize + "\r\n"},
        {"lower-case percent digits", "{\"sPackageName\":\"%e5%a5%96%e5%93%81\"}", prize + "\r\n"},
        {"plain UTF-8 prize", "{\"sPackageName\":\"\xE5\xA5\x96\xE5\x93\x81\"}", prize + "\r\n"},
        {"key in another case", "{\"spackagename\":\"ok\"}", "ok\r\n"},
        {"no key", "{\"ret\":101,\"msg\":\"error\"}", "\r\n"},
        {"empty answer", "", "\r\n"},
        {"zero byte before the key", std::string("{\"x\":1}\0{\"sPackageName\":\"a\"}", 29),
         "\r\n"},
    };

    testing::CannedAnswerServer server("/ams/ame/ame.php");
    HttpStack http;
    FakeTool tool(http, {"", "", server.HostPort()});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.SetAnswer(row.answer);
        tool.controls.notices.clear();
        DrawOnce(tool.context);
        // Comparing the whole vector also checks that one draw gives exactly one notice, even for
        // an empty answer.
        EXPECT_EQ(tool.controls.notices, std::vector<Text>{row.line});
    }
}

}  // namespace
}  // namespace luckycode
