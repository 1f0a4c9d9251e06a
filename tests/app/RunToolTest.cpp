// Tests of the tool's life: start-up, closing while idle or mid-run, and the real executable.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "app/BrowserWindow.h"
#include "app/MainWindow.h"
#include "app/RunTool.h"
#include "core/ServiceHosts.h"
#include "promo-sim/PromoSim.h"
#include "support/Hosts.h"

namespace luckycode {
namespace {

// Runs the tool against a local simulated service in two ways: inside the test process through
// RunTool, and as the built executable in a child process. In process, the started hook receives
// the window and queues the closing, and the released hook records what is already destroyed at
// that moment; the checks follow once RunTool returns. The executable tests use the simulator's
// request log as their sign that the tool is up, then ask the process to terminate and look at how
// it ended. Longer waits give up after this many milliseconds.
constexpr int kBound = 30000;

// The path must match exactly, and the whole log is searched, so a request from an earlier launch
// counts until the log is cleared.
bool Requested(const promosim::PromoSim& sim, const std::string& path) {
    for (const promosim::LoggedRequest& request : sim.Log())
        if (request.path == path) return true;
    return false;
}

class RunToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        hosts = testing::AllHostsAt(sim.HostPort());
        hooks.released = [this] {
            ++releases;
            windowGoneAtRelease = window.isNull();
        };
    }

    promosim::PromoSim sim;
    ServiceHosts hosts;
    ToolHooks hooks;
    // Turns null by itself when the window is destroyed, so it can be asked after the window's
    // life.
    QPointer<MainWindow> window;
    int releases = 0;
    bool windowGoneAtRelease = false;
    // Empty until the closed signal arrives, so a signal that never came is told apart from a flag
    // that was false; both fail the comparison with true.
    std::optional<bool> stopFlagAtClose;
};

TEST_F(RunToolTest, ClosingWhileIdleEndsTheLoopAndReleasesTheSharedStateOnce) {
    hooks.started = [this](MainWindow& shown) {
        window = &shown;
        EXPECT_TRUE(shown.isVisible());
        EXPECT_FALSE(shown.windowTitle().isEmpty());
        EXPECT_FALSE(shown.NoticeText().empty());
        QObject::connect(&shown, &MainWindow::closed, &shown,
                         [this, &shown] { stopFlagAtClose = shown.Context().stopRequested; });
        QTimer::singleShot(0, &shown, [&shown] { shown.close(); });
    };
    EXPECT_EQ(RunTool({hosts, {}}, hooks), 0);
    EXPECT_EQ(stopFlagAtClose, true);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(windowGoneAtRelease);
}

TEST_F(RunToolTest, ClosingDuringARunEndsPromptly) {
    // The service never answers a redemption: the run is inside its wait when the window closes.
    promosim::Fault hang;
    hang.hang = true;
    sim.SetFault(promosim::Endpoint::Exchange, hang);
    QElapsedTimer sinceClose;
    hooks.started = [&](MainWindow& shown) {
        window = &shown;
        shown.findChild<QLineEdit*>("speedBox")->setText("0");
        QTimer::singleShot(0, &shown,
                           [&shown] { shown.findChild<QPushButton*>("exchangeButton")->click(); });
        auto* poll = new QTimer(&shown);
        QObject::connect(poll, &QTimer::timeout, &shown, [&, poll] {
            if (!Requested(sim, "/cf/a20140424cfplive/exchange.php")) return;
            poll->stop();
            sinceClose.start();
            shown.close();
        });
        poll->start(20);
    };
    EXPECT_EQ(RunTool({hosts, {}}, hooks), 0);
    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LT(sinceClose.elapsed(), 10000);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(windowGoneAtRelease);
    sim.Stop();
}

TEST_F(RunToolTest, ClosingWithAnOpenedBrowserWindowClosesItToo) {
    QPointer<BrowserWindow> opened;
    bool openedGoneAtRelease = false;
    hooks.released = [&] {
        ++releases;
        windowGoneAtRelease = window.isNull();
        openedGoneAtRelease = opened.isNull();
    };
    const QString openedPage = QString::fromStdString("http://" + sim.HostPort() + "/test/opened");
    sim.AddPage("/test/opened", "<title>opened</title>");
    QElapsedTimer sinceStart;
    hooks.started = [&](MainWindow& shown) {
        window = &shown;
        sinceStart.start();
        QObject::connect(shown.OpenedWindows(), &BrowserWindows::opened, &shown,
                         [&](BrowserWindow* browserWindow) { opened = browserWindow; });
        auto* poll = new QTimer(&shown);
        QObject::connect(poll, &QTimer::timeout, &shown, [&, poll] {
            const bool late = sinceStart.elapsed() > kBound;
            if (!opened && !late) {
                shown.LoginBrowser()->page()->runJavaScript("window.open('" + openedPage + "')");
                return;
            }
            if (!late && opened->windowTitle() != "opened") return;
            EXPECT_FALSE(late) << "no window opened with its page";
            poll->stop();
            shown.close();
        });
        poll->start(50);
    };
    EXPECT_EQ(RunTool({hosts, {}}, hooks), 0);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(windowGoneAtRelease);
    EXPECT_TRUE(openedGoneAtRelease);
}

TEST_F(RunToolTest, ExecutableExitsWithStatusZeroOnTermination) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS",
               "--disable-gpu --disable-background-networking --disable-component-update");
    for (const HostRole& role : ServiceHosts::Roles())
        env.insert(role.variable, QString::fromStdString(sim.HostPort()));
    tool.setProcessEnvironment(env);
    tool.start(LUCKYCODE_EXE, {});
    ASSERT_TRUE(tool.waitForStarted(kBound));
    // The browser asks for the live page once the window is up and the loop runs.
    const bool loaded =
        QTest::qWaitFor([&] { return Requested(sim, "/radu/s5/live.html"); }, kBound);
    if (!loaded) tool.kill();
    ASSERT_TRUE(loaded);
    tool.terminate();
    const bool finished = tool.waitForFinished(kBound);
    if (!finished) tool.kill();
    ASSERT_TRUE(finished);
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    // The browser's page was released before its profile.
    EXPECT_FALSE(tool.readAllStandardError().contains("still not deleted"));
}

// The tool takes no command line: Qt options and Chromium switches given as arguments are not
// taken (a platform that does not exist does not stop it; no remote-debugging port opens),
// while the documented environment variables still are: the hosts, Qt's platform and the
// browser's switches in QTWEBENGINE_CHROMIUM_FLAGS, where the same switch does open the port.
// It keeps no settings: a session leaves no file in the user's home.
TEST_F(RunToolTest, ExecutableTakesNoCommandLineButItsEnvironment) {
    const struct {
        const char* name;
        bool asArguments;
        bool listens;
    } rows[] = {
        {"switches as arguments", true, false},
        {"switches in QTWEBENGINE_CHROMIUM_FLAGS", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 debugPort = probe.serverPort();
        probe.close();
        const QString debugSwitch = QStringLiteral("--remote-debugging-port=%1").arg(debugPort);

        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            env.remove(xdg);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QString flags = "--disable-gpu --disable-background-networking --disable-component-update";
        if (!row.asArguments) flags += " " + debugSwitch;
        env.insert("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        for (const HostRole& role : ServiceHosts::Roles())
            env.insert(role.variable, QString::fromStdString(sim.HostPort()));
        tool.setProcessEnvironment(env);
        sim.ClearLog();
        tool.start(LUCKYCODE_EXE, row.asArguments
                                      ? QStringList{debugSwitch, QStringLiteral("-platform"),
                                                    QStringLiteral("no-such-platform")}
                                      : QStringList{});
        ASSERT_TRUE(tool.waitForStarted(kBound));
        // The live page comes from the host the variable names.
        const bool loaded =
            QTest::qWaitFor([&] { return Requested(sim, "/radu/s5/live.html"); }, kBound);
        if (!loaded) tool.kill();
        ASSERT_TRUE(loaded) << tool.readAllStandardError().toStdString();

        // Chromium opens its debugging port while the browser starts, before the page loads.
        QTcpSocket debugger;
        debugger.connectToHost(QHostAddress::LocalHost, debugPort);
        EXPECT_EQ(debugger.waitForConnected(2000), row.listens) << "port " << debugPort;
        debugger.abort();

        tool.terminate();
        const bool finished = tool.waitForFinished(kBound);
        if (!finished) tool.kill();
        ASSERT_TRUE(finished);
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool.exitCode(), 0);
        QStringList written;
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) written << QDir(home.path()).relativeFilePath(files.next());
        EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
    }
}

}  // namespace
}  // namespace luckycode
