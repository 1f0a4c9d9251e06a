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
    const Text noticeBefore = window->NoticeText();

    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);

    // The browser's own requests (a favicon, say) do not count.
    std::vector<promosim::LoggedRequest> log;
    for (const auto& request : sim.Log())
        if (request.path == "/cf/a20140424cfplive/exchange.php" ||
            request.path == "/ams/ame/ame.php")
            log.push_back(request);
    ASSERT_EQ(log.size(), 22u);
    std::set<std::string> randoms;
    for (size_t i = 0; i < 11; ++i) {
        const auto& get = log[2 * i];
        const auto& post = log[2 * i + 1];
        EXPECT_EQ(get.method, "GET");
        EXPECT_EQ(get.path, "/cf/a20140424cfplive/exchange.php");
        EXPECT_EQ(get.Query("sKey"), promosim::DemoCodes()[i]);
        randoms.insert(get.Query("t"));
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.body,
                  "gameId=&sArea=&iSex=&sRoleId=&iGender=&sServiceType=cf&objCustomMsg=&areaname="
                  "&roleid=&rolelevel=&rolename=&areaid=&iActivityId=8341&iFlowId=68238&g_tk=" +
                      promosim::ExpectedGtk(skey) + "&sServiceDepartment=x1m1");
    }
    EXPECT_EQ(randoms.size(), 11u);

    const std::vector<Text> lines = NewNoticeLines(noticeBefore);
    ASSERT_EQ(lines.size(), 22u);
    const QString redeemed = QStringLiteral("兑换成功，您获得了一次抽奖机会");
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(GbkToQString(lines[2 * i]), redeemed) << i;
        const std::string prize = GbkToQString(lines[2 * i + 1]).toStdString();
        const auto& names = promosim::PrizeNames();
        EXPECT_NE(std::find(names.begin(), names.end(), prize), names.end()) << prize;
    }
}

TEST_F(RedeemThroughWindow, ManualDrawWithoutChancesShowsTheNoChancesLine) {
    ASSERT_FALSE(SignIn().empty());
    Control<QLineEdit>("drawCountBox")->setText("2");
    const Text noticeBefore = window->NoticeText();
    QTest::mouseClick(Control<QPushButton>("manualDrawButton"), Qt::LeftButton);
    const QString noChances = QStringLiteral("您没有抽奖机会或者抽奖机会已经用完");
    const std::vector<Text> lines = NewNoticeLines(noticeBefore);
    ASSERT_EQ(lines.size(), 2u);
    for (const Text& line : lines) EXPECT_EQ(GbkToQString(line), noChances);
}

TEST_F(RedeemThroughWindow, BindRegionButtonFollowsTheBindLink) {
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    ASSERT_FALSE(sim.RegionBound(skey));
    // The sign-in redirect has to have finished loading the signed-in live page.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return RunScript(page(),
                             "document.readyState === 'complete' && "
                             "document.getElementById('login') === null")
                .toBool();
        },
        kWindowBound));
    QTest::mouseClick(Control<QPushButton>("bindRegionButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.RegionBound(skey); }, kWindowBound));
}

TEST_F(RedeemThroughWindow, NotSignedInTheServiceRefusesAndTheRunGoesOn) {
    sim.ClearLog();
    Control<QLineEdit>("speedBox")->setText("0");
    window->Controls().SetCodeListText("A7K2QX\r\nB3M9TZ");
    const Text noticeBefore = window->NoticeText();
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    const std::vector<Text> lines = NewNoticeLines(noticeBefore);
    // Each code: the refusal, then the draw refused for its token, an empty line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(GbkToQString(lines[0]), QStringLiteral("您还没有登录，请先登录"));
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(Requests("/cf/a20140424cfplive/exchange.php").size(), 2u);
    for (const auto& draw : Requests("/ams/ame/ame.php"))
        EXPECT_NE(draw.body.find("&g_tk=5381&"), std::string::npos);
}

}  // namespace
}  // namespace luckycode
