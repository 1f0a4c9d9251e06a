// Tests of the notice line for a tool that is not pointed at a service, through the real start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HostsNotice.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "app/WindowTexts.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "support/Hosts.h"
#include "support/StartUpNotice.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using testing::NoticeAtStart;

// The notice box as the start-up texts alone leave it.
Text StartUpNotice() {
    HttpStack http;
    const ServiceHosts hosts = ServiceHosts::Defaults();
    std::unique_ptr<SharedState> shared = CreateSharedState();
    MainWindow window(http, hosts, *shared);
    FillWindowTexts(window);
    return window.NoticeText();
}

TEST(HostsNoticeTest, OneLineAfterTheStartUpTextsOnlyWhileNoHostIsPointed) {
    const ServiceHosts placeholders = ServiceHosts::Defaults();
    const Text pointed = "127.0.0.1:8080";
    struct Row {
        std::string name;
        ServiceHosts hosts;
        bool notice;
    };
    std::vector<Row> rows = {
        {"no variable set", placeholders, true},
        {"every host pointed", testing::AllHostsAt(pointed), false},
    };
    // Any one host pointed is enough to leave the line out.
    for (const HostRole& role : ServiceHosts::Roles()) {
        ServiceHosts hosts = placeholders;
        hosts.Host(role) = pointed;
        rows.push_back({"only the " + std::string(role.name) + " host pointed", hosts, false});
    }
    const Text startUp = StartUpNotice();
    ASSERT_FALSE(startUp.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Text line = UnpointedHostsNotice(row.hosts);
        EXPECT_EQ(line.empty(), !row.notice);
        EXPECT_EQ(NoticeAtStart(row.hosts), startUp + line);
    }
}

TEST(HostsNoticeTest, TheLineNamesWhatToSetAndWhereItIsExplained) {
    const QString line = GbkToQString(UnpointedHostsNotice(ServiceHosts::Defaults()));
    for (const char* part : {"LUCKYCODE_PROMOTION_HOST", "LUCKYCODE_ACTIVITY_HOST",
                             "LUCKYCODE_DRAW_HOST", "Pointing the tool at a service"}) {
        SCOPED_TRACE(part);
        EXPECT_TRUE(line.contains(QLatin1String(part)));
    }
    // The variables in the order of the table, as the README lists them.
    EXPECT_EQ(line,
              QStringLiteral("提示：工具还没有指向任何活动服务（网址仍是 .invalid 占位符）。"
                             "请设置环境变量 LUCKYCODE_PROMOTION_HOST、LUCKYCODE_ACTIVITY_HOST、"
                             "LUCKYCODE_DRAW_HOST 后重新启动，做法见 README 的 “Pointing the "
                             "tool at a service” 一节。\r\n"));
    // One notice line: it ends the line, and holds no other line break.
    EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1);
    // Every character survives the box's code page (GBK has no "?" of its own to hide a loss).
    EXPECT_FALSE(line.contains(QLatin1Char('?')));
}

}  // namespace
}  // namespace luckycode
