// The whole job through the real window: sign in inside the browser, redeem, draw, bind.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <set>

#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::kWindowBound;
using testing::RunScript;

using RedeemThroughWindow = testing::WindowFixture;

TEST_F(RedeemThroughWindow, SignedInRunRedeemsTheStartCodesAndDrawsAfterEach) {
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    sim.ClearLog();
    Control<QLineEdit>("speedBox")->setText("0");
    WatchNotices();

    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);

    // Per code: one GET of its redemption, then one POST of its draw with the session's token.
    // The browser's own requests (a favicon, say) do not count.
    const std::vector<testing::CodeRequests> asked = testing::RequestsPerCode(sim.Log());
    ASSERT_EQ(asked.size(), 11u);
    std::set<std::string> randoms;
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i].code);
        EXPECT_EQ(asked[i].code, promosim::DemoCodes()[i]);
        ASSERT_EQ(asked[i].exchanges.size(), 1u);
        ASSERT_EQ(asked[i].draws.size(), 1u);
        const auto& get = asked[i].exchanges[0];
        const auto& post = asked[i].draws[0];
        EXPECT_EQ(get.method, "GET");
        randoms.insert(get.Query("t"));
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.body,
                  "gameId=&sArea=&iSex=&sRoleId=&iGender=&sServiceType=cf&objCustomMsg=&areaname="
                  "&roleid=&rolelevel=&rolename=&areaid=&iActivityId=8341&iFlowId=68238&g_tk=" +
                      promosim::ExpectedGtk(skey) + "&sServiceDepartment=x1m1");
    }
    EXPECT_EQ(randoms.size(), 11u);

    const std::vector<testing::RunOutcome> codes = Outcomes();
    ASSERT_EQ(codes.size(), 11u);
    const QString redeemed = QStringLiteral("兑换成功，您获得了一次抽奖机会");
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(codes[i].code.toStdString(), promosim::DemoCodes()[i]);
        EXPECT_EQ(codes[i].message, redeemed);
        EXPECT_EQ(codes[i].lines.value(0), redeemed);
        EXPECT_TRUE(testing::IsPrizeName(codes[i].prize)) << codes[i].prize.toStdString();
        EXPECT_TRUE(codes[i].lines.contains(codes[i].prize));
    }
}

TEST_F(RedeemThroughWindow, ManualDrawWithoutChancesShowsTheNoChancesLine) {
    ASSERT_FALSE(SignIn().empty());
    Control<QLineEdit>("drawCountBox")->setText("2");
    WatchNotices();
    QTest::mouseClick(Control<QPushButton>("manualDrawButton"), Qt::LeftButton);
    const QString noChances = QStringLiteral("您没有抽奖机会或者抽奖机会已经用完");
    const std::vector<testing::RunOutcome> draws = Outcomes();
    ASSERT_EQ(draws.size(), 2u);
    for (const testing::RunOutcome& draw : draws) {
        EXPECT_EQ(draw.code, QString());
        EXPECT_EQ(draw.prize, noChances);
        EXPECT_EQ(draw.lines.value(0), noChances);
    }
    EXPECT_EQ(Requests(testing::kDrawPath).size(), 2u);
}

TEST_F(RedeemThroughWindow, BindRegionButtonFollowsTheBindLink) {
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    // Makes sure that signing in has not bound the region already, or the final check would pass
    // without the button.
    ASSERT_FALSE(sim.RegionBound(skey));
    // The sign-in redirect has to have finished loading the signed-in live page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both conditions are needed: a page still loading may not have its login element yet,
            // and a finished page that has one is not the signed-in page.
            return RunScript(page(),
                             "document.readyState === 'complete' && "
                             "document.getElementById('login') === null")
                .toBool();
        },
        kWindowBound));
    QTest::mouseClick(Control<QPushButton>("bindRegionButton"), Qt::LeftButton);
    // The link is followed asynchronously by the browser, so the simulator's state is polled
    // instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.RegionBound(skey); }, kWindowBound));
}

TEST_F(RedeemThroughWindow, NotSignedInTheServiceRefusesAndTheRunGoesOn) {
    sim.ClearLog();
    Control<QLineEdit>("speedBox")->setText("0");
    window->Controls().SetCodeListText("A7K2QX\r\nB3M9TZ");
    WatchNotices();
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    // Each code: the refusal, then the draw refused for its token, which names no prize.
    const std::vector<testing::RunOutcome> codes = Outcomes();
    ASSERT_EQ(codes.size(), 2u);
    for (const testing::RunOutcome& code : codes) {
        SCOPED_TRACE(code.code.toStdString());
        EXPECT_EQ(code.message, QStringLiteral("您还没有登录，请先登录"));
        EXPECT_EQ(code.prize, QString());
        EXPECT_TRUE(code.lines.mid(1).contains(QString())) << "the draw's empty line";
    }
    const std::vector<testing::CodeRequests> asked = testing::RequestsPerCode(sim.Log());
    ASSERT_EQ(asked.size(), 2u);
    for (const testing::CodeRequests& code : asked) {
        SCOPED_TRACE(code.code);
        EXPECT_EQ(code.exchanges.size(), 1u);
        ASSERT_EQ(code.draws.size(), 1u);
        EXPECT_NE(code.draws[0].body.find("&g_tk=5381&"), std::string::npos);
    }
}

}  // namespace
}  // namespace luckycode
