// How long the window's thread stands still, its events not dispatched: a long list started with
// the progress file on and off, and the resume of a long progress file beside a short one.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "BenchTable.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "record/ProgressFile.h"
#include "support/Hosts.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

constexpr int kListCodes = 100000;
constexpr int kResumeRows = 1000000;
constexpr int kShortRows = 1000;

// The longest time between two turns of the event loop while it runs.
class StandStill {
public:
    StandStill() {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { Beat(); });
        m_beat.setInterval(0);
    }
    void Start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_beat.start();
    }
    double StopMs() {
        Beat();
        m_beat.stop();
        return double(m_longest) / 1e6;
    }

private:
    void Beat() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QString Code(int i) {
    return QStringLiteral("S%1").arg(i, 5, 36, QChar(u'0')).toUpper();
}

struct Bench {
    promosim::PromoSim& sim;
    HttpStack http;
    ServiceHosts hosts;
    std::unique_ptr<SharedState> shared = CreateSharedState();
    std::unique_ptr<MainWindow> window;

    explicit Bench(promosim::PromoSim& s) : sim(s), hosts(testing::AllHostsAt(s.HostPort())) {
        const std::string skey = sim.CreateSession("bench");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        window->show();
        window->findChild<QLineEdit*>("speedBox")->setText("0");
        window->findChild<QCheckBox*>("drawWhileRedeemingCheck")->setChecked(false);
    }
    // Chooses `path` in the dialog of `action`, as the user accepting it does.
    void Choose(const char* action, const QString& path) {
        window->findChild<QAction*>(action)->trigger();
        for (QFileDialog* dialog : window->findChildren<QFileDialog*>()) {
            emit dialog->fileSelected(path);
            delete dialog;
        }
    }
    // From the press of the exchange button until the list's first request reached the service.
    double ListStart(int codes) {
        Text list;
        for (int i = 0; i < codes; ++i) list += QStringToGbk(Code(i)) + "\r\n";
        window->Controls().SetCodeListText(list);
        sim.ClearLog();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (!sim.Log().empty()) window->RequestStop();
        });
        poll.start(1);
        StandStill still;
        still.Start();
        window->findChild<QPushButton*>("exchangeButton")->click();
        return still.StopMs();
    }
    // From the file chosen in the dialog until the resume is done.
    double Resume(const QString& path) {
        window->findChild<QAction*>("resumeProgressAction")->trigger();
        QFileDialog* dialog = window->findChild<QFileDialog*>("resumeProgressDialog");
        if (!dialog) return -1;
        StandStill still;
        still.Start();
        emit dialog->fileSelected(path);
        const double longest = still.StopMs();
        delete dialog;
        return longest;
    }
};

// A file of `rows` rows: codes listed, sent, answered and drawn.
bool WriteProgressFile(const QString& path, int rows) {
    ProgressFile file;
    QString reason;
    if (!file.Open(path, &reason)) return false;
    std::vector<ProgressRow> batch;
    const QDateTime time = QDateTime::currentDateTime();
    const ProgressEvent events[] = {ProgressEvent::Listed, ProgressEvent::Sending,
                                    ProgressEvent::Answered, ProgressEvent::Draw};
    for (int i = 0; i < rows; ++i) {
        ProgressRow row;
        row.event = events[i % 4];
        row.entry.time = time.addMSecs(i);
        row.entry.code = Code(i / 4);
        if (row.event == ProgressEvent::Answered || row.event == ProgressEvent::Draw) {
            row.entry.message = QStringLiteral("兑换成功，您获得了一次抽奖机会");
            row.entry.outcome = QStringLiteral("兑换成功");
            row.entry.account = QStringLiteral("10001");
        }
        if (row.event == ProgressEvent::Draw) row.entry.prize = QStringLiteral("幸运徽章");
        batch.push_back(std::move(row));
        if (batch.size() == 10000 || i + 1 == rows) {
            if (!file.Append(batch)) return false;
            batch.clear();
        }
    }
    return true;
}

}  // namespace
}  // namespace luckycode

int main(int argc, char** argv) {
    using namespace luckycode;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    promosim::Options options;
    options.minIntervalMs = 0;
    promosim::PromoSim sim;
    if (!dir.isValid() || !sim.Start(options)) {
        std::fprintf(stderr, "bench_standstill: no folder or no promo-sim\n");
        return 1;
    }
    char metric[200];
    {
        const double off = Bench(sim).ListStart(kListCodes);
        Bench saving(sim);
        saving.Choose("saveProgressAction", dir.filePath("list.csv"));
        const double on = saving.ListStart(kListCodes);
        std::snprintf(metric, sizeof metric,
                      "longest stand-still of the window, %d codes started, progress file on vs off",
                      kListCodes);
        bench::BenchRow("standstill", metric, {on, "ms"}, {off, "ms"}, "measured <= 100 ms",
                        on <= 100);
    }
    {
        const QString longFile = dir.filePath("long.csv");
        const QString shortFile = dir.filePath("short.csv");
        if (!WriteProgressFile(longFile, kResumeRows) || !WriteProgressFile(shortFile, kShortRows))
            return 1;
        const double shortResume = Bench(sim).Resume(shortFile);
        const double longResume = Bench(sim).Resume(longFile);
        std::snprintf(metric, sizeof metric,
                      "longest stand-still of the window, resume of %d rows vs of %d rows",
                      kResumeRows, kShortRows);
        bench::BenchRow("standstill", metric, {longResume, "ms"}, {shortResume, "ms"},
                        "measured <= 100 ms", longResume <= 100);
    }
    return 0;
}
