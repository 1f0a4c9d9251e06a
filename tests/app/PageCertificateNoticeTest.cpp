// Tests of the notice line for a page whose certificate the browser refused: the words for each
// reason, and the line the real window shows for a site with an untrusted certificate.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <string>

#include "app/BrowserWindow.h"
#include "app/LoginBrowser.h"
#include "app/PageCertificateNotice.h"
#include "support/Hosts.h"
#include "support/TestCertificates.h"
#include "support/WindowFixture.h"
#include "support/WindowProbes.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using Type = QWebEngineCertificateError::Type;
constexpr int kBound = testing::kWindowBound;

TEST(PageCertificateNoticeTest, EachReasonInWords) {
    struct Row {
        const char* name;
        Type type;
        const char* words;
    };
    const Row rows[] = {
        {"unknown authority (also self-signed)",
         QWebEngineCertificateError::CertificateAuthorityInvalid, "证书不受信任"},
        {"expired or not yet valid", QWebEngineCertificateError::CertificateDateInvalid,
         "证书已过期或尚未生效"},
        {"for another host", QWebEngineCertificateError::CertificateCommonNameInvalid,
         "证书与主机名不符"},
        {"revoked", QWebEngineCertificateError::CertificateRevoked, "证书已被吊销"},
        {"contains errors", QWebEngineCertificateError::CertificateContainsErrors, "证书无效"},
        {"invalid", QWebEngineCertificateError::CertificateInvalid, "证书无效"},
        {"weak key", QWebEngineCertificateError::CertificateWeakKey, "证书无效"},
        {"revocation not checkable", QWebEngineCertificateError::CertificateUnableToCheckRevocation,
         "证书无效"},
        {"pinned key missing", QWebEngineCertificateError::SslPinnedKeyNotInCertificateChain,
         "证书无效"},
        {"obsolete TLS version", QWebEngineCertificateError::SslObsoleteVersion, "证书无效"},
        {"a code this Qt does not name", static_cast<Type>(-216), "证书无效"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CertificateErrorWords(row.type), QString::fromUtf8(row.words));
    }
}

TEST(PageCertificateNoticeTest, OneGbkLineWithTheHostAndTheReason) {
    struct Row {
        const char* name;
        const char* host;
        Type type;
        const char* line;
    };
    const Row rows[] = {
        {"name", "login.example.com", QWebEngineCertificateError::CertificateAuthorityInvalid,
         "页面证书错误：login.example.com（证书不受信任）\r\n"},
        {"address", "127.0.0.1", QWebEngineCertificateError::CertificateDateInvalid,
         "页面证书错误：127.0.0.1（证书已过期或尚未生效）\r\n"},
        // A host that looks like a placeholder of the format stays as it is.
        {"percent signs", "%1.example.com", QWebEngineCertificateError::CertificateRevoked,
         "页面证书错误：%1.example.com（证书已被吊销）\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Text line = PageCertificateNotice(QString::fromUtf8(row.host), row.type);
        EXPECT_EQ(line, QStringToGbk(QString::fromUtf8(row.line)));
        // Every character survives the box's code page.
        EXPECT_EQ(GbkToQString(line), QString::fromUtf8(row.line));
    }
}

// A certificate for 127.0.0.1 from a throwaway authority that the browser does not trust, one
// for the whole program.
const testsupport::TestCertificates& UntrustedCertificates() {
    static const testsupport::TestCertificates certificates({"localhost"});
    return certificates;
}

promosim::Options TlsOptions() {
    promosim::Options options;
    options.minIntervalMs = 0;
    options.tlsCertificateFile = UntrustedCertificates().Certificate();
    options.tlsKeyFile = UntrustedCertificates().Key();
    return options;
}

const Text kUntrustedLine = QStringToGbk(QStringLiteral("页面证书错误：127.0.0.1（证书不受信任）"));

// The window pointed at a site served over https only (its plain port answers 301), whose
// certificate the browser does not trust.
class UntrustedSiteWindowTest : public testing::WindowFixture {
protected:
    UntrustedSiteWindowTest() { simOptions = TlsOptions(); }
    // As WindowFixture's, with the page's loads watched from before any event runs: the browser
    // starts loading the live page when the window is built.
    void SetUp() override {
        ASSERT_TRUE(UntrustedCertificates().Made());
        ASSERT_TRUE(sim.Start(simOptions));
        hosts = testing::AllHostsAt(sim.HostPort());
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        loaded = std::make_unique<QSignalSpy>(page(), &QWebEnginePage::loadFinished);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QSignalSpy> loaded;
};

TEST_F(UntrustedSiteWindowTest, TheLivePageRefusedGivesOneNoticeLine) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->NoticeText().find(kUntrustedLine) != Text::npos; }, kBound))
        << GbkToQString(window->NoticeText()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded->isEmpty(); }, kBound));
    EXPECT_FALSE(loaded->back().at(0).toBool());
    EXPECT_EQ(window->NoticeText(), kUntrustedLine + "\r\n");
    // The browser came by the plain port and was sent to https, where it refused the handshake:
    // not one request reached the service over https.
    int plain = 0;
    for (const auto& request : sim.Log()) {
        EXPECT_EQ(request.scheme, "http") << request.target;
        plain += request.scheme == "http";
    }
    EXPECT_GE(plain, 1);
}

// The window on a plain-http page of its own; a second service serves over https with the
// untrusted certificate.
class UntrustedWindowOpenTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(UntrustedCertificates().Made());
        ASSERT_TRUE(untrusted.Start(TlsOptions()));
        untrustedUrl = "https://" + untrusted.HttpsHostPort() + "/radu/s5/live.html";
        sim.AddPage("/test/frames.html",
                    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                    "<iframe id=\"frame\" src=\"" +
                        untrustedUrl +
                        "\" "
                        "onload=\"window.frameDone = true\"></iframe>"
                        "<img src=\"https://" +
                        untrusted.HttpsHostPort() +
                        "/logo.png\" "
                        "onerror=\"window.imageDone = true\" onload=\"window.imageDone = true\">"
                        "</body></html>");
        WindowFixture::SetUp();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return testing::RunScript(page(), "document.readyState === 'complete'").toBool();
            },
            kBound));
        before = window->NoticeText();
    }

    promosim::PromoSim untrusted;
    std::string untrustedUrl;
    Text before;
};

TEST_F(UntrustedWindowOpenTest, AWindowThePageOpensGivesOneNoticeLine) {
    // Told from the moment the window opens, before its page starts loading.
    std::optional<bool> loadedOk;
    QObject::connect(window->OpenedWindows(), &BrowserWindows::opened, window.get(),
                     [&loadedOk](BrowserWindow* opened) {
                         QObject::connect(opened->Page(), &QWebEnginePage::loadFinished, opened,
                                          [&loadedOk](bool ok) { loadedOk = ok; });
                     });
    testing::RunScript(page(), QString::fromStdString("window.open('" + untrustedUrl + "'); true"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->NoticeText().find(kUntrustedLine) != Text::npos; }, kBound))
        << GbkToQString(window->NoticeText()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadedOk.has_value(); }, kBound));
    EXPECT_FALSE(*loadedOk);
    EXPECT_EQ(window->OpenedWindows()->Windows().size(), 1);
    EXPECT_EQ(window->NoticeText(), before + kUntrustedLine + "\r\n");
    EXPECT_TRUE(untrusted.Log().empty());
}

TEST_F(UntrustedWindowOpenTest, AFrameOrAnImageOfThePageGivesNone) {
    sim.ClearLog();
    window->LoginBrowser()->setUrl(
        QUrl(QString::fromStdString("http://" + sim.HostPort() + "/test/frames.html")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return testing::RunScript(page(),
                                      "window.frameDone === true && window.imageDone === true")
                .toBool();
        },
        kBound));
    EXPECT_EQ(window->NoticeText(), before);
    EXPECT_TRUE(untrusted.Log().empty());
}

}  // namespace
}  // namespace luckycode
