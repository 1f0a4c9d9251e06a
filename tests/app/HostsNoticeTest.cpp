// Tests of the notice lines about the host variables, through the real start-up.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>
#include <vector>

#include "app/HostsNotice.h"
#include "app/MainWindow.h"
#include "app/RunTool.h"
#include "app/SharedState.h"
#include "app/WindowTexts.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/Hosts.h"
#include "support/ScopedVariable.h"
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

const HostRole& RoleOf(const char* variable) {
    for (const HostRole& role : ServiceHosts::Roles())
        if (std::string(role.variable) == variable) return role;
    ADD_FAILURE() << "no host of " << variable;
    return ServiceHosts::Roles()[0];
}

// After the start-up texts: a line for each value that was not taken, and the line for no host
// pointed only when no variable was set at all.
TEST(HostsNoticeTest, LinesAfterTheStartUpTextsSayWhatWasSetAndNotTaken) {
    const ServiceHosts placeholders = ServiceHosts::Defaults();
    const Text pointed = "127.0.0.1:8080";
    const RefusedHostValue refusedActivity{&RoleOf("LUCKYCODE_ACTIVITY_HOST"),
                                           "http://127.0.0.1:43171/x", HostValueFault::Path};
    const RefusedHostValue refusedDraw{&RoleOf("LUCKYCODE_DRAW_HOST"), "ftp://draw.test",
                                       HostValueFault::Scheme};
    ServiceHosts promotionPointed = placeholders;
    promotionPointed.promotionHost = pointed;
    // What the start-up finds beside this test's program.
    const InstalledDocs docs = InstalledDocsBesideProgram();
    struct Row {
        std::string name;
        HostVariables variables;
        std::vector<Text> lines;
    };
    std::vector<Row> rows = {
        {"no variable set", {placeholders, {}}, {UnpointedHostsNotice({placeholders, {}}, docs)}},
        {"every host pointed", {testing::AllHostsAt(pointed), {}}, {}},
        {"a value not taken, no other set",
         {placeholders, {refusedActivity}},
         {RefusedHostNotice(refusedActivity)}},
        {"two values not taken, one host pointed",
         {promotionPointed, {refusedActivity, refusedDraw}},
         {RefusedHostNotice(refusedActivity), RefusedHostNotice(refusedDraw)}},
    };
    // Any one host pointed is enough to leave the line out.
    for (const HostRole& role : ServiceHosts::Roles()) {
        ServiceHosts hosts = placeholders;
        hosts.Host(role) = pointed;
        rows.push_back({"only the " + std::string(role.name) + " host pointed", {hosts, {}}, {}});
    }
    const Text startUp = StartUpNotice();
    ASSERT_FALSE(startUp.empty());
    ASSERT_FALSE(UnpointedHostsNotice({placeholders, {}}, docs).empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Text expected = startUp;
        for (const Text& line : row.lines) expected += line;
        EXPECT_EQ(NoticeAtStart(row.variables), expected);
    }
}

TEST(HostsNoticeTest, ARefusedValueIsNamedWithItsVariableAndWhy) {
    const struct {
        const char* value;
        HostValueFault fault;
        const char* why;
    } rows[] = {
        {"ftp://act.test", HostValueFault::Scheme, "网址开头只能是 http:// 或 https://（小写）"},
        {"http://127.0.0.1:43171/x", HostValueFault::Path,
         "主机和端口后面不能有路径（末尾一个 “/” 除外）"},
        {"user@act.test", HostValueFault::Host, "主机名是空的，或含有主机名里不能有的字符"},
        {"act.test:99999", HostValueFault::Port, "端口要是 1 到 65535 之间的数"},
    };
    const HostRole& activity = RoleOf("LUCKYCODE_ACTIVITY_HOST");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // The fault is the one the variable's reading finds.
        HostValueFault found = HostValueFault::None;
        ServiceHosts::HostOfValue(row.value, found);
        EXPECT_EQ(found, row.fault);
        const QString line = GbkToQString(RefusedHostNotice({&activity, row.value, row.fault}));
        EXPECT_EQ(line, QStringLiteral("提示：环境变量 LUCKYCODE_ACTIVITY_HOST 的值 “%1” 没有用上："
                                       "%2。可以写成 host、host:port、http://host[:port] 或 "
                                       "https://host[:port]；现在仍是占位符 "
                                       "activity.example.invalid。\r\n")
                            .arg(QLatin1String(row.value), QString::fromUtf8(row.why)));
        EXPECT_FALSE(line.contains(QLatin1Char('?')));
    }
}

// The variables as a user copies them from a browser's address bar, trailing "/" and all: the
// window's browser opens the live page on the service, and no line says the values were not
// taken or that nothing was set.
TEST(HostsNoticeTest, HostsCopiedFromAnAddressBarReachTheService) {
    promosim::PromoSim sim;
    ASSERT_TRUE(sim.Start());
    const std::string copied = "http://" + sim.HostPort() + "/";
    std::vector<std::unique_ptr<testing::ScopedVariable>> variables;
    for (const HostRole& role : ServiceHosts::Roles())
        variables.push_back(
            std::make_unique<testing::ScopedVariable>(role.variable, copied.c_str()));
    const HostVariables read = HostVariables::Read();
    EXPECT_TRUE(read.refused.empty());
    EXPECT_EQ(read.hosts.LivePageUrl(), "http://" + sim.HostPort() + "/radu/s5/live.html");
    Text notice;
    bool loaded = false;
    ToolHooks hooks;
    hooks.started = [&](MainWindow& shown) {
        QObject::connect(shown.LoginBrowser()->page(), &QWebEnginePage::loadFinished, &shown,
                         [&](bool ok) {
                             loaded = ok;
                             notice = shown.NoticeText();
                             shown.close();
                         });
        // A page that never finishes loading ends the test too.
        QTimer::singleShot(30000, &shown, [&shown] { shown.close(); });
    };
    EXPECT_EQ(RunTool(read, hooks), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(notice, StartUpNotice());
    bool livePageRequested = false;
    for (const promosim::LoggedRequest& request : sim.Log())
        livePageRequested = livePageRequested || request.target == "/radu/s5/live.html";
    EXPECT_TRUE(livePageRequested);
}

// Where to read about the variables: the installed manual page's section and README, as the
// package installs them, else the README of the source tree.
TEST(HostsNoticeTest, TheLineNamesWhatToSetAndWhereItIsExplained) {
    const QString readme = QStringLiteral("/usr/share/doc/luckycode/README.md");
    const QString section = QStringLiteral(" 的 “Pointing the tool at a service” 一节");
    const struct {
        const char* name;
        InstalledDocs docs;
        QString where;
    } rows[] = {
        {"installed",
         {readme, true},
         QStringLiteral("man luckycode 的 ENVIRONMENT 一节，或 ") + readme + section},
        {"the README without the manual page", {readme, false}, readme + section},
        {"the manual page without the README",
         {QString(), true},
         QStringLiteral("man luckycode 的 ENVIRONMENT 一节")},
        {"a build tree", {QString(), false}, QStringLiteral("源代码中 README.md") + section},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString line =
            GbkToQString(UnpointedHostsNotice({ServiceHosts::Defaults(), {}}, row.docs));
        // The variables in the order of the table, as the README lists them.
        EXPECT_EQ(line,
                  QStringLiteral("提示：工具还没有指向任何活动服务（网址仍是 .invalid 占位符）。"
                                 "请设置环境变量 LUCKYCODE_PROMOTION_HOST、"
                                 "LUCKYCODE_ACTIVITY_HOST、LUCKYCODE_DRAW_HOST 后重新启动，"
                                 "做法见 %1。\r\n")
                      .arg(row.where));
        // One notice line: it ends the line, and holds no other line break.
        EXPECT_EQ(line.count(QLatin1Char('\n')), 1);
        // Every character survives the box's code page (GBK has no "?" of its own to hide a
        // loss).
        EXPECT_FALSE(line.contains(QLatin1Char('?')));
    }
}

// The section the line names is the manual page's own.
TEST(HostsNoticeTest, TheManualPageHasTheSectionTheLineNames) {
    QFile page(QStringLiteral(LUCKYCODE_MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(page.readAll()).split(u'\n').contains(QStringLiteral(".SH ENVIRONMENT")));
}

}  // namespace
}  // namespace luckycode
