// Tests of the embedded browser's language and of a live page that cannot be loaded: the
// reason in a notice line, Chromium's own page and the browser's menu in Chinese under a
// system locale that is not, and F5 or Ctrl+R loading the page once the service is up.
#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "app/PageLoadNotice.h"
#include "app/SharedState.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/Hosts.h"
#include "support/WindowProbes.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using Info = QWebEngineLoadingInfo;

// Chromium's net errors, each read as the tool's own requests word it.
TEST(PageLoadNoticeTest, AFailedLoadIsWordedAsTheToolsOwnRequests) {
    const struct {
        const char* name;
        Info::LoadStatus status;
        Info::ErrorDomain domain;
        int code;
        QString words;  // empty: nothing to say
    } rows[] = {
        {"refused", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -102,
         QStringLiteral("连接被拒绝")},
        {"not resolved", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -105,
         QStringLiteral("无法解析主机名")},
        {"resolution failed", Info::LoadFailedStatus, Info::DnsErrorDomain, -137,
         QStringLiteral("无法解析主机名")},
        {"reset", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -101,
         QStringLiteral("连接被重置")},
        {"unreachable", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -109,
         QStringLiteral("无法连接")},
        {"connection timed out", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -118,
         QStringLiteral("无法连接")},
        {"timed out", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -7,
         QStringLiteral("超时")},
        {"empty answer", Info::LoadFailedStatus, Info::HttpErrorDomain, -324,
         QStringLiteral("连接关闭，没有应答")},
        {"answer cut short", Info::LoadFailedStatus, Info::HttpErrorDomain, -354,
         QStringLiteral("应答不完整")},
        {"TLS", Info::LoadFailedStatus, Info::ConnectionErrorDomain, -107,
         QStringLiteral("TLS 握手失败")},
        {"too many redirects", Info::LoadFailedStatus, Info::HttpErrorDomain, -310,
         QStringLiteral("重定向次数过多")},
        {"an error status", Info::LoadFailedStatus, Info::HttpStatusCodeDomain, 502,
         QStringLiteral("HTTP 502")},
        {"another error", Info::LoadFailedStatus, Info::HttpErrorDomain, -312,
         QStringLiteral("请求失败")},
        {"a certificate, said by its own line", Info::LoadFailedStatus,
         Info::CertificateErrorDomain, -202, QString()},
        {"aborted by the next load", Info::LoadFailedStatus, Info::InternalErrorDomain, -3,
         QString()},
        {"stopped", Info::LoadStoppedStatus, Info::NoErrorDomain, 0, QString()},
        {"started", Info::LoadStartedStatus, Info::NoErrorDomain, 0, QString()},
        {"loaded", Info::LoadSucceededStatus, Info::NoErrorDomain, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GbkToQString(PageLoadFailureWords(row.status, row.domain, row.code)), row.words);
    }
}

class PageLoadWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The point is a system locale that is not Chinese (ctest runs this under LC_ALL=C.UTF-8).
        ASSERT_NE(QLocale::system().language(), QLocale::Chinese);
        // A port nobody listens on until the service starts there.
        ASSERT_TRUE(sim.Start());
        options.port = sim.Port();
        sim.Stop();
        window = std::make_unique<MainWindow>(http, testing::AllHostsAt(hostPort()), *shared);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QObject::connect(window->LoginBrowser()->page(), &QWebEnginePage::loadingChanged,
                         window.get(), [this](const QWebEngineLoadingInfo& info) {
                             if (info.status() == Info::LoadSucceededStatus && !info.isErrorPage())
                                 ++loaded;
                         });
    }

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(options.port); }
    // The notice lines that say the live page cannot be loaded.
    int NotLoadedLines() const {
        return GbkToQString(window->NoticeText()).count(QStringLiteral("活动页面打不开"));
    }
    QString PageText() {
        return testing::RunScript(window->LoginBrowser()->page(), "document.body.innerText")
            .toString();
    }
    void PressOnThePage(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* page = window->LoginBrowser()->focusProxy();
        ASSERT_NE(page, nullptr);
        page->setFocus();
        QTest::keyClick(page, key, modifiers);
    }

    HttpStack http;
    promosim::PromoSim sim;
    promosim::Options options;
    std::unique_ptr<SharedState> shared = CreateSharedState();
    std::unique_ptr<MainWindow> window;
    int loaded = 0;
};

TEST_F(PageLoadWindowTest, AnUnreachablePageIsSaidInChineseAndTheKeysLoadItOnceTheServiceIsUp) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return NotLoadedLines() == 1; }, testing::kWindowBound));
    EXPECT_TRUE(GbkToQString(window->NoticeText())
                    .endsWith(QStringLiteral("活动页面打不开：连接被拒绝（%1）。服务可用后按 F5 或 "
                                             "Ctrl+R 重新载入。\r\n")
                                  .arg(QString::fromStdString(hostPort()))));
    // Chromium's own error page, in Chinese.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !PageText().isEmpty(); }, testing::kWindowBound));
    EXPECT_TRUE(PageText().contains(QStringLiteral("无法访问此网站"))) << PageText().toStdString();
    EXPECT_FALSE(PageText().contains(QStringLiteral("This site"))) << PageText().toStdString();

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
        // While the service is down the key tries again, and the line comes again.
        const int lines = NotLoadedLines();
        PressOnThePage(row.key, row.modifiers);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return NotLoadedLines() == lines + 1; }, testing::kWindowBound));
        // Once it is up, the key loads the live page from it.
        ASSERT_TRUE(sim.Start(options));
        const int loadedBefore = loaded;
        PressOnThePage(row.key, row.modifiers);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return loaded == loadedBefore + 1; }, testing::kWindowBound));
        EXPECT_EQ(window->LoginBrowser()->url().toString().toStdString(),
                  "http://" + hostPort() + "/radu/s5/live.html");
        EXPECT_EQ(NotLoadedLines(), lines + 1);
        sim.Stop();
    }
}

// The browser's context menu holds the page's actions, in the window's language.
TEST_F(PageLoadWindowTest, TheBrowsersMenuSpeaksChinese) {
    const struct {
        QWebEnginePage::WebAction action;
        QString text;
    } rows[] = {
        {QWebEnginePage::Back, QStringLiteral("后退")},
        {QWebEnginePage::Forward, QStringLiteral("前进")},
        {QWebEnginePage::Reload, QStringLiteral("重新加载")},
        {QWebEnginePage::Copy, QStringLiteral("复制")},
        {QWebEnginePage::Paste, QStringLiteral("粘贴")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(window->LoginBrowser()->pageAction(row.action)->text().toStdString(),
                  row.text.toStdString());
    }
}

}  // namespace
}  // namespace luckycode
