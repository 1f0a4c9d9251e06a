// Tests of the bind-region command on the simulated promotion's pages in a real browser.
#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <memory>

#include "page/BindRegion.h"
#include "page/PageObject.h"
#include "promo-sim/PromoSim.h"

namespace luckycode {
namespace {

// Runs the BindRegion command in a real web view against a simulated service started for each
// test. The fixture signs in through the page's form and catches the skey cookie, which later
// identifies the user to the simulator. A test then calls BindRegion with a widget and checks both
// ends: the service's request log and bound state, and the address and content of the view. Loads,
// scripts and cookies finish asynchronously, so the helpers wait in the event loop, at most this
// long for each step.
constexpr int kWaitMs = 10000;

// The service, and a browser view inside a container as the window holds it.
class BindRegionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start());
        m_profile = std::make_unique<QWebEngineProfile>();  // no storage name: off the record
        ASSERT_TRUE(m_profile->isOffTheRecord());
        // Connected before any page loads, so the cookie set at sign-in cannot be missed.
        QObject::connect(m_profile->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                         [this](const QNetworkCookie& cookie) {
                             if (cookie.name() == "skey") m_skey = cookie.value().toStdString();
                         });
        m_view = new QWebEngineView(&m_container);
        m_view->setPage(new QWebEnginePage(m_profile.get(), m_view));
        m_view->resize(800, 600);
    }
    // The view goes first because its page uses the profile, which must outlive it. Left to the
    // members' destructors, the container would delete the view only after the profile, since
    // m_container is declared earlier and so destroyed later.
    void TearDown() override { delete m_view.data(); }

    QUrl Url(const QString& path) const {
        return QUrl(
            QStringLiteral("http://%1%2").arg(QString::fromStdString(m_sim.HostPort()), path));
    }

    bool Load(const QUrl& url) {
        // The spy exists before the load starts, so the signal cannot slip by. Its first argument
        // tells whether the load succeeded.
        QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
        m_view->load(url);
        return finished.wait(kWaitMs) && finished.first().first().toBool();
    }

    // Evaluates `script` in the page's own world; empty when it does not answer.
    QVariant Evaluate(const QString& script) {
        // The callback shares ownership of the result, so an answer that arrives after the wait
        // has given up still writes to live memory.
        auto result = std::make_shared<std::pair<bool, QVariant>>();
        m_view->page()->runJavaScript(script, [result](const QVariant& value) {
            *result = {true, value};
        });
        if (!QTest::qWaitFor([&] { return result->first; }, kWaitMs)) return {};
        return result->second;
    }

    // Signs in through the live page's form, as the user does.
    bool SignIn() {
        if (!Load(Url("/radu/s5/live.html"))) return false;
        // Created after the first load is over, so it sees only the load that the click on the
        // login button causes.
        QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
        Evaluate(
            "document.getElementById('username').value = 'tester';"
            "document.getElementById('password').value = 'secret';"
            "document.getElementById('login').click(); true");
        // The cookie arrives by a signal of its own, perhaps after the page has finished, so it is
        // awaited separately. The path check requires that the sign-in led back to the live page.
        return finished.wait(kWaitMs) && m_view->url().path() == "/radu/s5/live.html" &&
               QTest::qWaitFor([&] { return !m_skey.empty(); }, kWaitMs);
    }

    int CountRequests(const std::function<bool(const promosim::LoggedRequest&)>& match) const {
        int n = 0;
        for (const promosim::LoggedRequest& request : m_sim.Log()) n += match(request) ? 1 : 0;
        return n;
    }

    // The address of the link at 0-based `index` in the shown page's body.
    QUrl LinkAt(int index) {
        // The href property is the resolved absolute address, so it can be compared with the
        // view's URL.
        return QUrl(
            Evaluate(QStringLiteral("document.body.getElementsByTagName('a')[%1].href").arg(index))
                .toString());
    }

    static std::string Target(const QUrl& url) {
        return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString();
    }

    promosim::PromoSim m_sim;
    QWidget m_container;
    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view;
    std::string m_skey;
    PageObject m_pageObject;
};

TEST_F(BindRegionTest, FollowsThe38thLinkOfTheLivePage) {
    ASSERT_TRUE(SignIn());
    // Index 37 is the 38th link, as the index counts from 0.
    const QUrl bindLink = LinkAt(37);
    ASSERT_TRUE(bindLink.isValid());
    ASSERT_FALSE(m_sim.RegionBound(m_skey));
    const auto isBindRequest = [&](const promosim::LoggedRequest& r) {
        return r.method == "GET" && r.target == Target(bindLink);
    };
    // Starting from zero, the single request counted later must come from the command.
    ASSERT_EQ(CountRequests(isBindRequest), 0);

    // The container is passed, not the view, so the command has to find the view inside it.
    BindRegion(m_pageObject, &m_container);

    EXPECT_TRUE(QTest::qWaitFor([&] { return CountRequests(isBindRequest) == 1; }, kWaitMs));
    EXPECT_TRUE(m_sim.RegionBound(m_skey));
    // The browser shows the service's answer: the bind page, naming the signed-in user.
    const QString liveTitle = m_view->title();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view->url() == bindLink; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The address can change before the new document is ready. A title other than the live
            // page's, together with a complete document, keeps the text check below from reading
            // the old page.
            return m_view->title() != liveTitle &&
                   Evaluate("document.readyState").toString() == "complete";
        },
        kWaitMs));
    EXPECT_TRUE(Evaluate("document.body.innerText").toString().contains("tester"));
}

TEST_F(BindRegionTest, AFifthLinkWithTheText38IsClickedInstead) {
    std::string html = "<!DOCTYPE html><html><body>";
    // Link 5 carries the text "38" and link 38 has that position. Both fit, and the earlier one in
    // the page must win.
    for (int i = 1; i <= 40; ++i) {
        html += "<a href=\"/pages/n" + std::to_string(i) + ".html\">" +
                (i == 5 ? std::string("38") : "link " + std::to_string(i)) + "</a>\n";
    }
    html += "</body></html>";
    m_sim.AddPage("/pages/links.html", html);
    m_sim.AddPage("/pages/n5.html", "<html><body>fifth</body></html>");
    m_sim.AddPage("/pages/n38.html", "<html><body>38th</body></html>");
    ASSERT_TRUE(Load(Url("/pages/links.html")));

    // Here the view itself is passed, so the command has to accept it as well as a container.
    BindRegion(m_pageObject, m_view);

    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view->url() == Url("/pages/n5.html"); }, kWaitMs));
    EXPECT_EQ(CountRequests([](const auto& r) { return r.path == "/pages/n5.html"; }), 1);
    EXPECT_EQ(CountRequests([](const auto& r) { return r.path == "/pages/n38.html"; }), 0);
}

TEST_F(BindRegionTest, APressBeforeTheLivePageHasLoadedClicksNothing) {
    ASSERT_TRUE(SignIn());
    const QUrl bindLink = LinkAt(37);
    const auto isBindRequest = [&](const promosim::LoggedRequest& r) {
        return r.target == Target(bindLink);
    };
    // Leaves the live page, so that its links are not there to be clicked while the slow load is
    // pending.
    ASSERT_TRUE(Load(QUrl("about:blank")));

    promosim::Fault slow;
    // Long enough for the press to fall into the load, and well below the wait limit of 10
    // seconds.
    slow.latencyMs = 3000;
    m_sim.SetFault(promosim::Endpoint::LivePage, slow);
    QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
    QSignalSpy started(m_view->page(), &QWebEnginePage::loadStarted);
    m_view->load(Url("/radu/s5/live.html"));
    // The start signal may come during the load call or later, so both are accepted.
    ASSERT_TRUE(started.count() > 0 || started.wait(kWaitMs));

    BindRegion(m_pageObject, &m_container);
    EXPECT_EQ(finished.count(), 0) << "the press should fall while the page loads";

    ASSERT_TRUE(finished.wait(kWaitMs));
    ASSERT_TRUE(finished.first().first().toBool());
    // The press must not be kept and carried out once the page arrives.
    EXPECT_EQ(CountRequests(isBindRequest), 0);
    EXPECT_FALSE(m_sim.RegionBound(m_skey));

    // Pressed again once the page is there, it binds.
    BindRegion(m_pageObject, &m_container);
    EXPECT_TRUE(QTest::qWaitFor([&] { return CountRequests(isBindRequest) == 1; }, kWaitMs));
    EXPECT_TRUE(m_sim.RegionBound(m_skey));
}

}  // namespace
}  // namespace luckycode
