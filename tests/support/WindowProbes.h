// Helpers for driving the real window from a test or a benchmark: script calls into the
// browser, the sign-in through its form, and a watch on the window thread's responsiveness.
#pragma once

#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "support/ServicePaths.h"

namespace luckycode::testing {

inline constexpr int kWindowBound = 20000;

// Runs `script` in `page` and waits (events dispatched) for its value; invalid on time-out.
inline QVariant RunScript(QWebEnginePage* page, const QString& script) {
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, kWindowBound)) return {};
    return answer->value;
}

// Fills the live page's form in the window's browser and submits it, as the user does.
// Gives the session's skey from the shared cookie store; empty when the sign-in did not take.
// A click that a navigation still under way swallowed leaves the form on the page, and the
// form is sent again; a page that went on without the store learning the session is not
// retried, as that is a fault of the cookie mirror.
inline std::string SignInThroughBrowser(MainWindow& window, HttpStack& http) {
    QWebEnginePage* page = window.LoginBrowser()->page();
    const auto formShown = [page] {
        return RunScript(page, "document.getElementById('login') !== null").toBool();
    };
    std::string skey;
    const auto signedIn = [&] {
        skey = GetUrlCookie(http.Cookies(), window.Controls().BrowserAddress(), "skey");
        return !skey.empty();
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!QTest::qWaitFor(formShown, kWindowBound)) break;
        RunScript(page,
                  "document.getElementById('username').value = 'alice';"
                  "document.getElementById('password').value = 'secret';"
                  "document.getElementById('login').click(); true");
        if (QTest::qWaitFor(signedIn, kWindowBound / 2)) return skey;
        if (!formShown()) break;
    }
    return signedIn() ? skey : std::string();
}

// Records the longest gap between the ticks of a 10 ms timer on the calling thread: how long
// that thread went without dispatching its events.
class TickMonitor {
public:
    using Clock = std::chrono::steady_clock;

    TickMonitor() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            m_largest = std::max(m_largest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
    }

    // Counting starts now, so a handler that blocks from the start shows as one long gap.
    void Start() {
        m_last = Clock::now();
        m_largest = {};
        m_ticks = 0;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    // The largest gap so far, the one still open at the call included.
    long long LargestGapMs() const {
        const auto open = Clock::now() - m_last;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(m_largest, open))
            .count();
    }
    long long ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    Clock::duration m_largest{};
    long long m_ticks = 0;
};

}  // namespace luckycode::testing
