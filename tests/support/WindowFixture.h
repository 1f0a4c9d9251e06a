// A fixture with the real window offscreen against an in-process promo-sim, signed in through
// the embedded browser's form as the user does.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "promo-sim/SimPages.h"
#include "support/WindowProbes.h"
#include "text/CodeListText.h"

namespace luckycode::testing {

// The real window with its browser on the live page of an in-process promo-sim (no pacing
// limit). A subclass may change simOptions in its constructor before SetUp runs.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() { simOptions.minIntervalMs = 0; }

    void SetUp() override {
        ASSERT_TRUE(sim.Start(simOptions));
        hosts = ServiceHosts{sim.HostPort(), sim.HostPort(), sim.HostPort()};
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QWebEnginePage* page() { return window->LoginBrowser()->page(); }

    // Signs in through the browser's form; gives the session's skey.
    std::string SignIn() {
        const std::string skey = SignInThroughBrowser(*window, http);
        // Where the browser stands tells a lost click from a session the mirror never carried.
        EXPECT_FALSE(skey.empty())
            << "the sign-in through the browser did not take; the browser shows "
            << page()->url().toString().toStdString() << " with document.cookie \""
            << RunScript(page(), "document.cookie").toString().toStdString()
            << "\"; the service was asked for " << Requests(promosim::kSignInPath).size()
            << " sign-in(s)";
        return skey;
    }

    template <typename Widget>
    Widget* Control(const char* name) {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }

    std::vector<promosim::LoggedRequest> Requests(const std::string& path) const {
        std::vector<promosim::LoggedRequest> found;
        for (const auto& request : sim.Log())
            if (request.path == path) found.push_back(request);
        return found;
    }
    // The codes the service was asked to redeem, in order.
    std::vector<std::string> AskedCodes() const {
        std::vector<std::string> asked;
        for (const auto& request : Requests(kExchangePath)) asked.push_back(request.Query("sKey"));
        return asked;
    }

    struct WindowRun {
        std::vector<Text> lines;  // the notice lines the run appended
        std::chrono::steady_clock::duration took;
        long long largestGapMs;  // longest the window's thread went without its events
    };
    // A run of `codes` at pace 0 with drawing on, started as the user starts it, the service's
    // log cleared first; `beforeClick` runs right before the click.
    WindowRun RunWithDraws(const std::vector<std::string>& codes,
                           const std::function<void()>& beforeClick = {}) {
        Text list;
        for (const std::string& code : codes) list += code + "\r\n";
        window->Controls().SetCodeListText(list);
        Control<QLineEdit>("speedBox")->setText("0");
        Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(true);
        const Text noticeBefore = window->NoticeText();
        sim.ClearLog();
        if (beforeClick) beforeClick();

        TickMonitor ticks;
        ticks.Start();
        const auto started = std::chrono::steady_clock::now();
        QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
        WindowRun run;
        run.took = std::chrono::steady_clock::now() - started;
        run.largestGapMs = ticks.LargestGapMs();
        ticks.Stop();
        run.lines = NewNoticeLines(noticeBefore);
        return run;
    }

    // The notice lines appended after the window's own text `before`.
    std::vector<Text> NewNoticeLines(const Text& before) {
        const Text after = window->NoticeText();
        EXPECT_EQ(after.substr(0, before.size()), before);
        return SplitText(after.substr(before.size()), "\r\n");
    }

    promosim::Options simOptions;
    promosim::PromoSim sim;
    HttpStack http;
    ServiceHosts hosts;
    std::unique_ptr<SharedState> shared = CreateSharedState();
    std::unique_ptr<MainWindow> window;
};

}  // namespace luckycode::testing
