// The real window against promo-sim over TLS on ports of its own: the page given with https:// on
// one port, the redemption and the draw given bare on the service's plain port. The session's
// requests reach the service on its https port, and the tool's requests trust the test's
// authority through SSL_CERT_FILE, the browser through an NSS database in HOME, as a user sets up.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "http/HttpsHosts.h"
#include "support/TestCertificates.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

class HttpsPortsThroughWindow : public testing::WindowFixture {
protected:
    // Before any browser or stack exists: they read HOME and SSL_CERT_FILE when they start.
    static void SetUpTestSuite() {
        certificates = new testsupport::TestCertificates({"localhost"});
        home = new QTemporaryDir;
        if (!certificates->Made() || !home->isValid()) return;
        const QString database = QStringLiteral("sql:") + home->filePath(QStringLiteral(".pki/nssdb"));
        QDir().mkpath(home->filePath(QStringLiteral(".pki/nssdb")));
        const bool trusted =
            QProcess::execute(QStringLiteral("certutil"),
                              {QStringLiteral("-N"), QStringLiteral("-d"), database,
                               QStringLiteral("--empty-password")}) == 0 &&
            QProcess::execute(QStringLiteral("certutil"),
                              {QStringLiteral("-A"), QStringLiteral("-d"), database, QStringLiteral("-n"),
                               QStringLiteral("test authority"), QStringLiteral("-t"), QStringLiteral("C,,"),
                               QStringLiteral("-i"), QString::fromStdString(certificates->Authority())}) == 0;
        if (!trusted) return;
        ::setenv("HOME", home->path().toLocal8Bit().constData(), 1);
        ::setenv("SSL_CERT_FILE", certificates->Authority().c_str(), 1);
        ready = true;
    }
    static void TearDownTestSuite() {
        delete certificates;
        delete home;
    }

    HttpsPortsThroughWindow() {
        simOptions.tlsCertificateFile = certificates->Certificate();
        simOptions.tlsKeyFile = certificates->Key();
    }

    void SetUp() override {
        ASSERT_TRUE(ready) << "the test authority could not be made or trusted (openssl, certutil)";
        ASSERT_TRUE(sim.Start(simOptions));
        ASSERT_NE(sim.HttpsPort(), 443);
        hosts.promotionHost = "https://" + sim.HttpsHostPort();
        hosts.activityHost = sim.HostPort();
        hosts.drawHost = sim.HostPort();
        http.KnownHttpsHosts().NoteServiceHosts(hosts);
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WatchNotices();
    }

    static inline testsupport::TestCertificates* certificates = nullptr;
    static inline QTemporaryDir* home = nullptr;
    static inline bool ready = false;
};

TEST_F(HttpsPortsThroughWindow, AnHttpsPagesRedemptionsAndDrawsReachTheServiceOnItsHttpsPort) {
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    EXPECT_TRUE(window->Controls().BrowserAddress().rfind("https://" + sim.HttpsHostPort(), 0) == 0)
        << window->Controls().BrowserAddress();

    const std::vector<std::string> codes(promosim::DemoCodes().begin(), promosim::DemoCodes().begin() + 3);
    const WindowRun run = RunWithDraws(codes);

    ASSERT_EQ(run.requests.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(run.requests[i].code, codes[i]);
        EXPECT_EQ(run.requests[i].exchanges.size(), 1u);
        EXPECT_EQ(run.requests[i].draws.size(), 1u);
    }
    for (const auto& request : sim.Log()) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.scheme, "https") << "a request of the session went to the plain port";
        EXPECT_NE(request.cookies.find("skey=" + skey), std::string::npos);
    }
    // Each code: the service's "redeemed" answer, and a prize from its draw.
    ASSERT_EQ(run.outcomes.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(run.outcomes[i].code.toStdString(), codes[i]);
        EXPECT_TRUE(run.outcomes[i].message.startsWith(QStringLiteral("兑换成功")));
        EXPECT_TRUE(testing::IsPrizeName(run.outcomes[i].prize))
            << run.outcomes[i].prize.toStdString();
    }
}

}  // namespace
}  // namespace luckycode
