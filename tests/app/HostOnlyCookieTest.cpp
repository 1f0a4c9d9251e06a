// Host-only cookies through the window's cookie mirror: kept to their host both ways, and gone
// from the browser and the HTTP stack once the service expires them.
#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <string>
#include <vector>

#include "app/LoginBrowser.h"
#include "app/MainWindow.h"
#include "http/CookieStore.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/WindowFixture.h"
#include "support/WindowProbes.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

constexpr int kBound = testing::kWindowBound;
using testing::RunScript;

// A page that sets nothing, to read document.cookie on any host.
constexpr char kEchoPath[] = "/echo.html";

// Names under ".localhost" reach loopback in libcurl and in the browser alike, without a hosts
// file: www.localhost stands for the live page's host, sub.www.localhost for a name under it.
class HostOnlyCookieTest : public testing::WindowFixture {
protected:
    HostOnlyCookieTest() { simOptions.hostOnlyCookie = "visit"; }

    void SetUp() override {
        WindowFixture::SetUp();
        sim.AddPage(kEchoPath, "<!DOCTYPE html><html><body>echo</body></html>");
        // The browser's first page first, so that it does not land over a page a test loads.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return RunScript(page(), "document.getElementById('login') !== null").toBool(); },
            kBound));
        QWebEngineCookieStore* browserCookies = window->BrowserProfile()->cookieStore();
        QObject::connect(browserCookies, &QWebEngineCookieStore::cookieAdded, window.get(),
                         [this](const QNetworkCookie& c) { added.append(c); });
        QObject::connect(browserCookies, &QWebEngineCookieStore::cookieRemoved, window.get(),
                         [this](const QNetworkCookie& c) { removed.append(c); });
    }

    Text Origin(const std::string& name) const {
        return "http://" + name + ":" + std::to_string(sim.Port());
    }

    // A request of the tool through the whole stack; gives the Cookie line the service got.
    std::string Fetch(const Text& address, HttpFetchOptions options = {}) {
        sim.ClearLog();
        Text url = address;
        HttpFetch(http, url, options);
        const auto log = sim.Log();
        EXPECT_FALSE(log.empty()) << address;
        return log.empty() ? std::string() : log.back().cookies;
    }

    bool LoadInBrowser(const Text& address) {
        QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
        page()->setUrl(QUrl(GbkToQString(address)));
        return loaded.wait(kBound) && loaded.first().first().toBool();
    }

    // The value of the cookie `name` in the document the browser shows; empty when none.
    std::string BrowserCookie(const QString& name) {
        const QString script = "(document.cookie.split('; ').find(c => c.startsWith('" + name +
                               "=')) || '').substring(" + QString::number(name.size() + 1) + ")";
        return RunScript(page(), script).toString().toStdString();
    }

    // Whether the browser's store reported `name` for exactly `domain` in `events`.
    static bool Reported(const QList<QNetworkCookie>& events, const QByteArray& name,
                         const QString& domain) {
        return std::any_of(events.begin(), events.end(), [&](const QNetworkCookie& c) {
            return c.name() == name && c.domain() == domain;
        });
    }

    QList<QNetworkCookie> added;
    QList<QNetworkCookie> removed;
};

bool Carries(const std::string& cookieLine, const std::string& name) {
    return (" " + cookieLine + ";").find(" " + name + "=") != std::string::npos;
}

TEST_F(HostOnlyCookieTest, ACookieTheServiceExpiresThroughAToolRequestGoesFromBothStores) {
    const Text www = Origin("www.localhost");
    const Text sub = Origin("sub.www.localhost");

    // Signed in and on the live page by the tool's own requests: skey, uin and visit come
    // without Domain, each host-only for www.localhost.
    HttpFetchOptions signIn;
    signIn.method = HttpMethod::Post;
    signIn.body = "username=bob&password=pw";
    signIn.allowRedirect = false;
    Fetch(www + "/radu/s5/login", signIn);
    const std::string skey = GetUrlCookie(http.Cookies(), www, "skey");
    ASSERT_FALSE(skey.empty());
    Fetch(www + "/radu/s5/live.html");
    const std::string visit = GetUrlCookie(http.Cookies(), www, "visit");
    ASSERT_FALSE(visit.empty());

    // The browser got it as a host-only cookie: for www.localhost, not for the names under it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reported(added, "visit", "www.localhost"); }, kBound));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reported(added, "skey", "www.localhost"); }, kBound));
    EXPECT_FALSE(Reported(added, "visit", ".www.localhost"));
    ASSERT_TRUE(LoadInBrowser(www + kEchoPath));
    EXPECT_EQ(BrowserCookie("visit"), visit);
    EXPECT_EQ(BrowserCookie("skey"), skey);
    ASSERT_TRUE(LoadInBrowser(sub + kEchoPath));
    EXPECT_EQ(BrowserCookie("visit"), "");
    EXPECT_EQ(BrowserCookie("skey"), "");
    // Nor does the tool send it there.
    const std::string toSub = Fetch(sub + kEchoPath);
    EXPECT_FALSE(Carries(toSub, "visit")) << toSub;
    EXPECT_FALSE(Carries(toSub, "skey")) << toSub;

    // The sign-out answers "visit=; Path=/; Max-Age=0" without Domain to the tool's request.
    HttpFetchOptions signOut;
    signOut.allowRedirect = false;
    Fetch(www + "/radu/s5/logout", signOut);
    EXPECT_EQ(GetUrlCookie(http.Cookies(), www, "visit"), "");
    EXPECT_EQ(GetUrlCookie(http.Cookies(), www, "skey"), "");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Reported(removed, "visit", "www.localhost"); }, kBound));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Reported(removed, "skey", "www.localhost"); }, kBound));
    ASSERT_TRUE(LoadInBrowser(www + kEchoPath));
    EXPECT_EQ(BrowserCookie("visit"), "");
    EXPECT_EQ(BrowserCookie("skey"), "");

    // And the next request of the tool carries neither.
    const std::string next = Fetch(www + kEchoPath);
    EXPECT_FALSE(Carries(next, "visit")) << next;
    EXPECT_FALSE(Carries(next, "skey")) << next;
    EXPECT_EQ(GetUrlCookie(http.Cookies(), www, "visit"), "");
}

TEST_F(HostOnlyCookieTest, AHostOnlyCookieThePageSetsStaysOffTheToolsRequestsToASubdomain) {
    const Text www = Origin("www.localhost");
    ASSERT_TRUE(LoadInBrowser(www + kEchoPath));
    RunScript(page(), "document.cookie = 'pagemark=1; path=/'; true");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return GetUrlCookie(http.Cookies(), www, "pagemark") == "1"; }, kBound));
    EXPECT_TRUE(Reported(added, "pagemark", "www.localhost"));

    const struct {
        const char* name;
        Text url;
        bool carries;
    } rows[] = {
        {"its host", www + kEchoPath, true},
        {"its host on another path", www + "/radu/s5/live.html", true},
        {"a subdomain", Origin("sub.www.localhost") + kEchoPath, false},
        {"a name under the subdomain", Origin("a.sub.www.localhost") + kEchoPath, false},
        {"a sibling", Origin("other.localhost") + kEchoPath, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string cookies = Fetch(row.url);
        EXPECT_EQ(Carries(cookies, "pagemark"), row.carries) << cookies;
    }
}

}  // namespace
}  // namespace luckycode
