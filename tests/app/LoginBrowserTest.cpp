// Tests of the embedded browser: silent page, sign-in on the live page, the cookie mirror.
#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LoginBrowser.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "http/CookieStore.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/WindowFixture.h"
#include "support/WindowProbes.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Drives the window's embedded browser against the simulated service, from its off-the-record
// profile to the way cookies cross between the browser's store and the HTTP stack. The cookie
// tests change one side through a page script, a browser load or a tool request, then poll the
// other side, because the browser answers asynchronously. What was really sent is read from the
// simulator's request log, which a test empties just before the requests it wants to judge. The
// last test needs no window and covers how a cookie's domain, path and secure flag become an
// address.
constexpr int kBound = testing::kWindowBound;
using testing::RunScript;

// Waits in SetUp for the live page's form, since the scripts in the tests look up its elements by
// id and would fail on a page that is still loading.
class LoginBrowserTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(LiveFormShown());
    }

    bool LiveFormShown() {
        return QTest::qWaitFor(
            [&] { return RunScript(page(), "document.getElementById('login') !== null").toBool(); },
            kBound);
    }

    // Takes the first entry of document.cookie that starts with the name and "=", then cuts that
    // prefix off: for skey the cut is 4 + 1 = 5 characters, so "skey=abc" gives "abc". Without a
    // match the search falls back to '', so a missing cookie and one with an empty value look the
    // same. The name goes into the script as it is, so it must hold no quote.
    std::string BrowserCookie(const QString& name) {
        const QString script = "(document.cookie.split('; ').find(c => c.startsWith('" + name +
                               "=')) || '').substring(" + QString::number(name.size() + 1) + ")";
        return RunScript(page(), script).toString().toStdString();
    }
};

TEST_F(LoginBrowserTest, OpensTheLivePageOnAnOffTheRecordProfile) {
    EXPECT_TRUE(window->BrowserProfile()->isOffTheRecord());
    EXPECT_EQ(window->LoginBrowser()->page()->profile(), window->BrowserProfile());
    EXPECT_EQ(window->Controls().BrowserAddress(),
              "http://" + sim.HostPort() + "/radu/s5/live.html");
}

TEST_F(LoginBrowserTest, ScriptDialogsAreAnsweredSilently) {
    // A dialog of the browser's own would block the script until someone closed it.
    EXPECT_EQ(RunScript(page(), "alert('x'); 1").toInt(), 1);
    // confirm gives true and prompt gives back its default text, as if the user had pressed OK at
    // once.
    EXPECT_TRUE(RunScript(page(), "confirm('x')").toBool());
    EXPECT_EQ(RunScript(page(), "prompt('x', 'given')").toString(), "given");
}

TEST_F(LoginBrowserTest, SignInInTheBrowserIsSeenByTheNextRequest) {
    RunScript(page(),
              "document.getElementById('username').value = 'alice';"
              "document.getElementById('password').value = 'secret';"
              "document.getElementById('login').click(); true");
    std::string skey;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            skey = GetUrlCookie(http.Cookies(), window->Controls().BrowserAddress(), "skey");
            return !skey.empty();
        },
        kBound));
    // The service knows this session: it is the skey it set.
    EXPECT_GE(sim.DrawChances(skey), 0) << skey;
    EXPECT_EQ(BrowserCookie("skey"), skey);

    sim.ClearLog();
    Text url = "http://" + sim.HostPort() + "/radu/s5/live.html";
    HttpFetch(http, url);
    const auto log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().cookies.find("skey=" + skey), std::string::npos) << log.back().cookies;
}

TEST_F(LoginBrowserTest, ACookieWithoutANameFromThePageIsSentByTheHttpStack) {
    RunScript(page(), "document.cookie = 'bare; path=/'; true");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GetUrlCookie(http.Cookies(), window->Controls().BrowserAddress()) == "bare"; },
        kBound));
    sim.ClearLog();
    Text url = "http://" + sim.HostPort() + "/radu/s5/live.html";
    HttpFetch(http, url);
    const auto log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().cookies, "bare");
}

TEST_F(LoginBrowserTest, CookieSetByAResponseIsSeenByTheBrowser) {
    // The action property, unlike the attribute, is the resolved absolute address, so the tool can
    // post to it directly.
    const QString action =
        RunScript(page(), "document.getElementById('loginForm').action").toString();
    ASSERT_FALSE(action.isEmpty());

    // Listening before the request: the fetch runs an event loop, so the browser's store may
    // report the cookie before the fetch returns, and the store reports each change only once.
    std::vector<std::string> skeysAdded;
    QObject::connect(window->BrowserProfile()->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                     window.get(), [&](const QNetworkCookie& cookie) {
                         if (cookie.name() == "skey")
                             skeysAdded.push_back(cookie.value().toStdString());
                     });

    Text url = QStringToGbk(action);
    HttpFetchOptions options;
    options.method = HttpMethod::Post;
    options.body = "username=bob&password=pw";
    // With redirects off, the fetch ends at the sign-in's own answer, the one that carries the
    // cookie.
    options.allowRedirect = false;
    HttpFetch(http, url, options);
    const std::string skey = GetUrlCookie(http.Cookies(), url, "skey");
    ASSERT_FALSE(skey.empty());
    ASSERT_GE(sim.DrawChances(skey), 0);

    // In the browser's cookie store, and sent by the browser's page.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::find(skeysAdded.begin(), skeysAdded.end(), skey) != skeysAdded.end(); },
        kBound));
    EXPECT_TRUE(QTest::qWaitFor([&] { return BrowserCookie("skey") == skey; }, kBound));
}

// promo-sim's sign-out answers Set-Cookie "skey=; Path=/; Max-Age=0": whichever side receives
// it, the session cookie goes from both stores, and neither side sends it again.
TEST_F(LoginBrowserTest, ACookieTheServiceDeletesGoesFromTheBrowserAndTheHttpStack) {
    const Text signOut = "http://" + sim.HostPort() + "/radu/s5/logout";
    const Text livePage = "http://" + sim.HostPort() + "/radu/s5/live.html";
    const struct {
        const char* name;
        std::function<void()> signOut;
    } rows[] = {
        {"answer to a request of the tool",
         [&] {
             HttpFetchOptions options;
             options.allowRedirect = false;
             Text url = signOut;
             HttpFetch(http, url, options);
         }},
        {"answer to the browser", [&] { page()->setUrl(QUrl(GbkToQString(signOut))); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string skey = SignIn();
        ASSERT_FALSE(skey.empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return BrowserCookie("skey") == skey; }, kBound));

        row.signOut();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return GetUrlCookie(http.Cookies(), window->Controls().BrowserAddress(), "skey")
                    .empty();
            },
            kBound));
        EXPECT_TRUE(QTest::qWaitFor([&] { return BrowserCookie("skey").empty(); }, kBound))
            << "the browser still holds skey=" << BrowserCookie("skey");

        // Neither side sends the ended session again.
        sim.ClearLog();
        page()->setUrl(QUrl(GbkToQString(livePage)));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !Requests("/radu/s5/live.html").empty(); }, kBound));
        EXPECT_EQ(Requests("/radu/s5/live.html").front().cookies.find("skey="), std::string::npos)
            << Requests("/radu/s5/live.html").front().cookies;
        Text url = livePage;
        HttpFetch(http, url);
        EXPECT_EQ(Requests("/radu/s5/live.html").back().cookies.find("skey="), std::string::npos)
            << Requests("/radu/s5/live.html").back().cookies;
        ASSERT_TRUE(LiveFormShown());
    }
}

TEST(CookieOriginTest, BuildsTheAddressACookieBelongsTo) {
    struct Row {
        const char* name;
        QByteArray domain;
        QByteArray path;
        bool secure;
        const char* origin;
    };
    // The leading dot of a domain cookie is dropped, an empty path becomes "/", and the secure
    // flag picks https over http.
    const Row rows[] = {
        {"host-only", "127.0.0.1", "/", false, "http://127.0.0.1/"},
        {"domain cookie", ".example.invalid", "/radu", false, "http://example.invalid/radu"},
        {"secure", "www.example.invalid", "", true, "https://www.example.invalid/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QNetworkCookie cookie("a", "1");
        cookie.setDomain(QString::fromLatin1(row.domain));
        cookie.setPath(QString::fromLatin1(row.path));
        cookie.setSecure(row.secure);
        EXPECT_EQ(CookieOrigin(cookie), QUrl(QString::fromLatin1(row.origin)));
    }
}

}  // namespace
}  // namespace luckycode
