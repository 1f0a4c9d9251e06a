// Tests of the notice line for a tool that is not pointed at a service, through the real start-up.
#include <gtest/gtest.h>

#include "app/HostsNotice.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "app/WindowTexts.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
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
        const char* name;
        ServiceHosts hosts;
        bool notice;
    };
    const Row rows[] = {
        {"no variable set", placeholders, true},
        {"all three pointed", {pointed, pointed, pointed}, false},
        {"only the promotion host pointed",
         {pointed, placeholders.activityHost, placeholders.drawHost},
         false},
        {"only the draw host pointed",
         {placeholders.promotionHost, placeholders.activityHost, pointed},
         false},
    };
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
    // One notice line: it ends the line, and holds no other line break.
    EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(line.count(QLatin1Char('\n')), 1);
    // Every character survives the box's code page (GBK has no "?" of its own to hide a loss).
    EXPECT_FALSE(line.contains(QLatin1Char('?')));
}

}  // namespace
}  // namespace luckycode
