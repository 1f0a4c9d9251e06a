// The real window against promo-sim at pace 0, with what the tests of a run through the window
// share: the "自动重试" switch, sessions put into the shared store, each code's outcome in the
// record, the copy of the codes not redeemed, and hooks on the title and the notice box.
#pragma once

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/NoticeEdit.h"
#include "http/CookieStore.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode::testing {

// The real clock and wait, with each back-off's jitter fixed halfway.
class HalfwayJitter : public PauseClock {
public:
    double Random() override { return 0.5; }
};

class AutoRetryWindowFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        Control<QLineEdit>("speedBox")->setText("0");
        window->SetPauseClock(std::make_unique<HalfwayJitter>());
    }

    void SwitchOn() {
        QAction* action = window->findChild<QAction*>("autoRetryAction");
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_TRUE(window->Retry().enabled);
    }
    // A session in the shared store, as a sign-in in the browser leaves it.
    void SessionInStore() {
        const std::string skey = sim.CreateSession("tester");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
    }
    // A session of `user` and the cookie that names its account, set in the browser as a
    // sign-in on the page sets them; waits until the browser has handed both to the shared
    // store. Gives the skey. (Put into the shared store first, the browser's late echo of an
    // earlier session could take the place of a later one for a moment.)
    std::string SignInAs(const std::string& user) {
        const std::string skey = sim.CreateSession(user);
        const std::string uin = promosim::AccountOf(user);
        QWebEngineCookieStore* browserCookies = window->BrowserProfile()->cookieStore();
        const QUrl origin(QStringLiteral("http://127.0.0.1/"));
        for (const auto& [name, value] : {std::pair{"skey", skey}, std::pair{"uin", uin}}) {
            QNetworkCookie cookie(name, QByteArray::fromStdString(value));
            cookie.setPath(QStringLiteral("/"));
            browserCookies->setCookie(cookie, origin);
        }
        const auto inStore = [&] {
            return GetUrlCookie(http.Cookies(), "http://127.0.0.1/", "skey") == skey &&
                   GetUrlCookie(http.Cookies(), "http://127.0.0.1/", "uin") == uin;
        };
        EXPECT_TRUE(QTest::qWaitFor(inStore, kWindowBound)) << user << "'s session never arrived";
        return skey;
    }
    void Click(const char* button) {
        QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton);
    }

    static std::string Code(int i) { return promosim::DemoCodes()[size_t(i)]; }
    static Text Codes(int count) {
        Text list;
        for (int i = 0; i < count; ++i) list += (list.empty() ? "" : "\r\n") + Code(i);
        return list;
    }
    std::vector<promosim::LoggedRequest> Exchanges() const { return Requests(kExchangePath); }
    std::vector<std::string> SentCodes() const {
        std::vector<std::string> codes;
        for (const auto& request : Exchanges()) codes.push_back(request.Query("sKey"));
        return codes;
    }
    // Each code's latest outcome in the run record.
    std::map<std::string, QString> Outcomes() const {
        std::map<std::string, QString> latest;
        for (const RunRecordEntry& entry : window->Record().Entries())
            latest[entry.code.toStdString()] = entry.outcome;
        return latest;
    }
    // What "复制未兑换的码" puts on the clipboard, one code an item; empty while it is greyed out.
    std::vector<std::string> CopiedCodes() {
        auto* copy = window->findChild<QAction*>("copyUnredeemedAction");
        if (!copy || !copy->isEnabled()) return {};
        copy->trigger();
        std::vector<std::string> codes;
        for (const QString& code : QGuiApplication::clipboard()->text().split(u'\n'))
            codes.push_back(code.toStdString());
        return codes;
    }
    // The question box of that name while it is shown; null otherwise.
    QMessageBox* ShownQuestion(const char* name) {
        auto* question = window->findChild<QMessageBox*>(QString::fromLatin1(name));
        return question && question->isVisible() ? question : nullptr;
    }
    // The notice box's lines, without line ends.
    QStringList NoticeLines() const {
        return GbkToQString(window->NoticeText()).split(QStringLiteral("\r\n"));
    }
    // Calls `seen` with the window's title every 20 ms while the test runs.
    void WatchTitle(std::function<void(const QString&)> seen) {
        auto* timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, window.get(),
                         [this, seen] { seen(window->windowTitle()); });
        timer->start(20);
    }
    // Runs `action` after each notice line that starts with `start` is appended, once the
    // handler that appended it has gone on.
    void AtNotice(const QString& start, std::function<void()> action) {
        auto* box = Control<NoticeEdit>("noticeBox");
        auto seen = std::make_shared<qsizetype>(0);
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [=] {
            const qsizetype now = box->toPlainText().count(u'\n' + start);
            if (now <= *seen) return;
            *seen = now;
            QTimer::singleShot(0, box, action);
        });
    }
};

}  // namespace luckycode::testing
