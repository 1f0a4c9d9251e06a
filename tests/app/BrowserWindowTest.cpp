// Tests of the browser windows a page opens: how they open, what they share with the main
// page, and how they close.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <functional>
#include <memory>

#include "app/BrowserWindow.h"
#include "app/LoginBrowser.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/WindowFixture.h"
#include "support/WindowProbes.h"

namespace luckycode {
namespace {

constexpr int kBound = testing::kWindowBound;
using testing::RunScript;

// A page whose first link covers its top-left corner, so that a click at (100, 20) hits it.
constexpr char kOpenerPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Opener</title>"
    "<style>body{margin:0}#link{position:absolute;left:0;top:0;width:200px;height:40px;"
    "display:block}</style></head><body>"
    "<a id=\"link\" href=\"/test/child.html?via=click\">child</a>"
    "<a id=\"blank\" href=\"/test/child.html?via=target\" target=\"_blank\">blank</a>"
    "<form id=\"form\" action=\"/test/child.html\" target=\"_blank\">"
    "<input name=\"via\" value=\"form\"></form>"
    "<p id=\"marker\">opener-marker</p></body></html>";

constexpr char kChildPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Child page</title></head>"
    "<body><p>child</p></body></html>";

class BrowserWindowTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        sim.AddPage("/test/opener.html", kOpenerPage);
        sim.AddPage("/test/child.html", kChildPage);
        WindowFixture::SetUp();
        window->LoginBrowser()->setUrl(QUrl(QString::fromStdString(Url("/test/opener.html"))));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return RunScript(page(),
                                 "document.getElementById('marker') !== null && "
                                 "document.readyState === 'complete'")
                    .toBool();
            },
            kBound));
    }

    std::string Url(const std::string& path) const { return "http://" + sim.HostPort() + path; }
    QList<BrowserWindow*> Opened() { return window->OpenedWindows()->Windows(); }

    // Waits for the `count`th opened window to show a loaded page titled "Child page".
    BrowserWindow* ChildLoaded(int count) {
        const bool loaded = QTest::qWaitFor(
            [&] {
                return Opened().size() == count &&
                       Opened().back()->windowTitle() == QStringLiteral("Child page");
            },
            kBound);
        return loaded ? Opened().back() : nullptr;
    }
};

TEST_F(BrowserWindowTest, WindowOpenGivesAToolWindowSharingTheSessionAndTheOpener) {
    RunScript(page(),
              "window.open('/test/child.html?via=script', 'child', "
              "'width=320,height=200'); true");
    BrowserWindow* child = ChildLoaded(1);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isWindow());
    EXPECT_TRUE(child->isVisible());
    EXPECT_NE(static_cast<QWidget*>(child), window.get());
    EXPECT_EQ(child->Page()->profile(), window->BrowserProfile());
    EXPECT_EQ(child->View()->page(), child->Page());
    EXPECT_EQ(child->Page()->url().toString().toStdString(), Url("/test/child.html?via=script"));
    // The size window.open asked for is the view's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child->View()->size() == QSize(320, 200); }, kBound))
        << child->View()->width() << "x" << child->View()->height();

    // window.opener is the page that opened it.
    EXPECT_EQ(
        RunScript(child->Page(), "window.opener.document.getElementById('marker').textContent")
            .toString(),
        QStringLiteral("opener-marker"));
    // Silent like the main page.
    EXPECT_EQ(RunScript(child->Page(), "alert('x'); confirm('y') ? 2 : 3").toInt(), 2);
    // A cookie its page sets reaches the HTTP stack through the same mirror.
    RunScript(child->Page(), "document.cookie = 'fromChild=1; path=/'; true");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return GetUrlCookie(http.Cookies(), Url("/"), "fromChild") == "1"; }, kBound));
}

// As in the main window, F5 and Ctrl+R load an opened window's page again.
TEST_F(BrowserWindowTest, TheReloadKeysLoadAnOpenedWindowsPageAgain) {
    RunScript(page(), "window.open('/test/child.html?via=keys'); true");
    BrowserWindow* child = ChildLoaded(1);
    ASSERT_NE(child, nullptr);
    const auto requests = [this] {
        int count = 0;
        for (const promosim::LoggedRequest& request : sim.Log())
            count += request.target == "/test/child.html?via=keys" ? 1 : 0;
        return count;
    };
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } rows[] = {
        {"F5", Qt::Key_F5, Qt::NoModifier},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = requests();
        QWidget* shown = child->View()->focusProxy();
        ASSERT_NE(shown, nullptr);
        QTest::keyClick(shown, row.key, row.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests() == before + 1; }, kBound));
    }
}

TEST_F(BrowserWindowTest, LinksAndFormsWithATargetAndModifiedClicksOpenWindows) {
    struct Row {
        const char* name;
        const char* script;  // empty: a click on #link with `button` and `modifiers`
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        const char* via;
    };
    const Row rows[] = {
        {"link with a target",
         "document.getElementById('blank').click(); true",
         Qt::LeftButton,
         {},
         "target"},
        {"form with a target",
         "document.getElementById('form').submit(); true",
         Qt::LeftButton,
         {},
         "form"},
        {"middle click", "", Qt::MiddleButton, {}, "click"},
        {"Ctrl-click", "", Qt::LeftButton, Qt::ControlModifier, "click"},
    };
    int count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (*row.script) {
            RunScript(page(), row.script);
        } else {
            QTest::mouseClick(window->LoginBrowser()->focusProxy(), row.button, row.modifiers,
                              QPoint(100, 20));
        }
        BrowserWindow* child = ChildLoaded(++count);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(QUrlQuery(child->Page()->url()).queryItemValue("via"), row.via);
    }
    // The main view stayed on its page.
    EXPECT_EQ(window->Controls().BrowserAddress(), Url("/test/opener.html"));
}

TEST_F(BrowserWindowTest, ClosesWhenItsPageCallsWindowCloseOrTheUserClosesIt) {
    RunScript(page(), "window.open('/test/child.html'); window.open('/test/child.html'); true");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Opened().size() == 2 &&
                   Opened().at(0)->windowTitle() == QStringLiteral("Child page") &&
                   Opened().at(1)->windowTitle() == QStringLiteral("Child page");
        },
        kBound));
    QPointer<BrowserWindow> byScript = Opened().at(0);
    QPointer<BrowserWindow> byUser = Opened().at(1);

    RunScript(byScript->Page(), "window.close(); true");
    EXPECT_TRUE(QTest::qWaitFor([&] { return byScript.isNull(); }, kBound));
    byUser->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return byUser.isNull(); }, kBound));
    EXPECT_TRUE(Opened().isEmpty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(BrowserWindowTest, OpenedWindowsCloseWithTheMainWindow) {
    // One opened by the main page, one by the opened window's page.
    RunScript(page(), "window.open('/test/child.html'); true");
    BrowserWindow* first = ChildLoaded(1);
    ASSERT_NE(first, nullptr);
    RunScript(first->Page(), "window.open('/test/child.html'); true");
    ASSERT_NE(ChildLoaded(2), nullptr);
    QPointer<BrowserWindow> a = Opened().at(0);
    QPointer<BrowserWindow> b = Opened().at(1);

    window->close();
    EXPECT_FALSE(a.isNull() ? false : a->isVisible());
    EXPECT_FALSE(b.isNull() ? false : b->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.isNull() && b.isNull(); }, kBound));
}

TEST_F(BrowserWindowTest, DestroyingTheMainWindowDestroysTheOpenedOnes) {
    RunScript(page(), "window.open('/test/child.html'); true");
    ASSERT_NE(ChildLoaded(1), nullptr);
    QPointer<BrowserWindow> child = Opened().at(0);
    window.reset();
    EXPECT_TRUE(child.isNull());
}

// Browser windows opened and closed directly on a profile of their own, without the main
// window: every object the tool makes for them (window, view, page), also under the browser's
// own call for a page's new window and with the cookie mirror running, is gone once they close.
// Under LeakSanitizer a leak of any of them would be reported: the suppressions cover
// Chromium's own allocations, not what the tool allocates when Chromium calls it.
TEST(BrowserWindowsTest, WindowsOpenedAndClosedDirectlyLeaveNothingBehind) {
    promosim::PromoSim sim;
    ASSERT_TRUE(sim.Start());
    sim.AddPage("/test/child.html", kChildPage);
    const QUrl child(QString::fromStdString("http://" + sim.HostPort() + "/test/child.html"));
    CookieStore cookies;
    auto profile = std::make_unique<QWebEngineProfile>();
    MirrorCookies(*profile, cookies);
    auto windows = std::make_unique<BrowserWindows>(profile.get());

    struct Made {
        QPointer<BrowserWindow> window;
        QPointer<QWebEngineView> view;
        QPointer<SilentPage> page;
    };
    auto made = [](BrowserWindow* window) { return Made{window, window->View(), window->Page()}; };
    auto gone = [](const Made& m) {
        return m.window.isNull() && m.view.isNull() && m.page.isNull();
    };
    const struct {
        const char* name;
        std::function<void(BrowserWindow*)> close;
    } rows[] = {
        {"closed as the user does", [](BrowserWindow* w) { w->close(); }},
        {"closed by its page",
         [](BrowserWindow* w) { RunScript(w->Page(), "window.close(); true"); }},
        {"closed all at once", [&](BrowserWindow*) { windows->CloseAll(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BrowserWindow* opened = windows->Open();
        const Made first = made(opened);
        opened->View()->setUrl(child);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !first.window.isNull() && first.window->windowTitle() == "Child page"; },
            kBound));
        // A page's own new window: made inside the browser's call.
        RunScript(opened->Page(), "window.open('/test/child.html'); true");
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows->Windows().size() == 2; }, kBound));
        const Made second = made(windows->Windows().at(1));

        row.close(opened);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(first); }, kBound));
        if (!second.window.isNull()) second.window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone(second); }, kBound));
        EXPECT_TRUE(windows->Windows().isEmpty());
    }
    windows.reset();
    profile.reset();
}

}  // namespace
}  // namespace luckycode
