// The real window against promo-sim at pace 0, with what the tests of a run through the window
// share: the "自动重试" switch, sessions put into the shared store, each code's outcome in the
// record, the copy of the codes not redeemed, and hooks on the title and the notice box.
#pragma once

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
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

class AutoRetryWindowFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        Control<QLineEdit>("speedBox")->setText("0");
        window->Retry().random = [] { return 0.5; };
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
    // The same for `user`, with the account cookie that names the account; gives the skey.
    std::string SignInAs(const std::string& user) {
        const std::string skey = sim.CreateSession(user);
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        http.Cookies().StoreFromResponse("http://127.0.0.1/",
                                         "uin=" + promosim::AccountOf(user) + "; Path=/");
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
