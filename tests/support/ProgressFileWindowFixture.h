// The window with a progress file in a folder of its own, signed in on promo-sim, and what the
// progress-file tests read of the file, the record and the notice box.
#pragma once

#include <QMessageBox>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "record/ProgressFile.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode::testing {

inline std::string Code(int i) {
    return promosim::DemoCodes()[size_t(i)];
}

class ProgressFileWindowFixture : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        SignInInStore();
        path = dir.filePath(QStringLiteral("progress.csv"));
    }
    // A session in the shared store, as a sign-in in the browser leaves it; the same user is
    // the same account every time.
    void SignInInStore() {
        const std::string skey = sim.CreateSession("tester");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        http.Cookies().StoreFromResponse("http://127.0.0.1/",
                                         "uin=" + promosim::AccountOf("tester") + "; Path=/");
    }
    // A new window on the same service and cookies, as the tool started again.
    void NewWindow() {
        window.reset();
        shared = CreateSharedState();
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        WatchNotices();
    }
    ProgressFileContents Read() {
        ProgressFileContents contents;
        QString reason;
        EXPECT_TRUE(ReadProgressFile(path, &contents, &reason)) << reason.toStdString();
        return contents;
    }
    // The events of each code, in the order the file holds them.
    std::map<QString, std::vector<ProgressEvent>> EventsPerCode() {
        std::map<QString, std::vector<ProgressEvent>> events;
        for (const ProgressRow& row : Read().rows) events[row.entry.code].push_back(row.event);
        return events;
    }
    std::map<QString, RunRecordEntry> LatestEntries() const {
        std::map<QString, RunRecordEntry> latest;
        for (const RunRecordEntry& entry : window->Record().Entries()) latest[entry.code] = entry;
        return latest;
    }
    QStringList NoticeLines() const {
        return GbkToQString(window->NoticeText()).split(QStringLiteral("\r\n"));
    }
    bool NoticeHas(const QString& part) const { return !NoticeLines().filter(part).isEmpty(); }
    QMessageBox* FailureBox() { return window->findChild<QMessageBox*>("progressFailedBox"); }

    QTemporaryDir dir;
    QString path;
};

}  // namespace luckycode::testing
