// A fixture with the real window offscreen against an in-process promo-sim, signed in through
// the embedded browser's form as the user does.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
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
#include "support/Hosts.h"
#include "support/RunOutcomes.h"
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
        hosts = AllHostsAt(sim.HostPort());
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WatchNotices();
    }

    // From now on, each notice line is noted with how many record entries there were when it
    // came, for Outcomes. Lines of the document's own, read as they come: the whole text
    // each time would take minutes over a long run.
    void WatchNotices() {
        auto* box = window->findChild<QPlainTextEdit*>(QStringLiteral("noticeBox"));
        ASSERT_NE(box, nullptr);
        QObject::disconnect(m_noticeWatch);
        m_stamped.clear();
        m_entriesAtWatch = window->Record().Entries().size();
        m_linesSeen = m_linesSeenAtWatch = box->document()->blockCount() - 1;
        m_partialLength = box->document()->lastBlock().length() - 1;
        m_noticeWatch = QObject::connect(box, &QPlainTextEdit::textChanged, box, [this, box] {
            const QTextDocument* document = box->document();
            const int complete = document->blockCount() - 1;
            const size_t entries = window->Record().Entries().size();
            for (int b = m_linesSeen; b < complete; ++b) {
                QString line = document->findBlockByNumber(b).text();
                // The text the box held before the watch, when it ended within a line.
                if (b == m_linesSeenAtWatch) line.remove(0, m_partialLength);
                line.replace(QChar(QChar::LineSeparator), u'\n');
                m_stamped.push_back({line, entries});
            }
            m_linesSeen = std::max(m_linesSeen, complete);
        });
    }
    // Each record entry since WatchNotices, with its notice lines.
    std::vector<RunOutcome> Outcomes() const {
        const std::vector<RunRecordEntry>& entries = window->Record().Entries();
        const std::vector<QStringList> lines =
            LinesPerEntry(m_stamped, m_entriesAtWatch, entries.size());
        std::vector<RunOutcome> outcomes;
        for (size_t k = m_entriesAtWatch; k < entries.size(); ++k) {
            const RunRecordEntry& e = entries[k];
            outcomes.push_back({e.code, e.message, e.outcome, e.unredeemed, e.prize, e.account,
                                lines[k - m_entriesAtWatch]});
        }
        return outcomes;
    }

    QWebEnginePage* page() { return window->LoginBrowser()->page(); }

    // Triggers the command `action` by its object name and chooses `path` in the file dialog it
    // opens, as the user accepting the dialog does; false when a failure box came up.
    bool ChooseFile(const char* action, const QString& path) {
        const auto failureBoxes = [this] {
            std::vector<QMessageBox*> shown;
            for (QMessageBox* box : window->findChildren<QMessageBox*>())
                if (box->isVisible() && box->objectName().endsWith(QStringLiteral("FailedBox")))
                    shown.push_back(box);
            return shown;
        };
        const std::vector<QMessageBox*> before = failureBoxes();
        QAction* command = window->findChild<QAction*>(QString::fromLatin1(action));
        EXPECT_NE(command, nullptr) << action;
        if (!command) return false;
        command->trigger();
        QFileDialog* dialog = nullptr;
        for (QFileDialog* open : window->findChildren<QFileDialog*>())
            if (open->isVisible()) dialog = open;
        EXPECT_NE(dialog, nullptr) << action << " opened no dialog";
        if (!dialog) return false;
        emit dialog->fileSelected(path);
        // Gone at once, so that the command's next dialog is a new one.
        delete dialog;
        return failureBoxes().size() == before.size();
    }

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
        long long largestGapMs;              // longest the window's thread went without its events
        std::vector<RunOutcome> outcomes;    // the run's record entries, a code each
        std::vector<CodeRequests> requests;  // what the service got, per code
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
        WatchNotices();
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
        run.outcomes = Outcomes();
        run.requests = RequestsPerCode(sim.Log());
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

private:
    QMetaObject::Connection m_noticeWatch;
    std::vector<StampedLine> m_stamped;
    size_t m_entriesAtWatch = 0;
    int m_linesSeen = 0;
    int m_linesSeenAtWatch = 0;
    int m_partialLength = 0;
};

}  // namespace luckycode::testing
