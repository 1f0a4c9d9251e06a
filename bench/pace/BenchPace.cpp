// 300 codes through the real window with "自动重试" on, against each rate limit promo-sim sets
// (a minimum interval, a token bucket, a count per rolling window), at the learned pace
// ("自动调速", from 1000 ms) and at fixed paces (1000 ms, and the limit's own interval). For
// each: codes per minute as a share of the limit's ceiling, "too frequent" answers per 100
// codes, and whether the service redeemed every code exactly once. A run per limit whose limit
// tightens by 1.6 after 150 codes counts the refusals until the pace the service saw reached
// the new interval. Every run is a process of its own with its own service, and they all run
// at once: the figures are ratios within each run.
// Goals: the learned pace at 0.95 of each ceiling or more, with at most 1 "too frequent" per
// 100 codes; after the change, at most 2 refusals before it follows.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "record/RunRecord.h"
#include "support/Hosts.h"
#include "support/ServicePaths.h"
#include "support/WindowProbes.h"

using namespace luckycode;
using luckycode::bench::BenchRow;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCodes = 300;
constexpr int kChangeAfter = 150;
constexpr double kChangeFactor = 1.6;

struct LimitModel {
    const char* name;
    double intervalMs;  // the ceiling's spacing
    void (*set)(promosim::Options&);
};

const LimitModel kModels[] = {
    {"minimum interval 500 ms", 500, [](promosim::Options& o) { o.minIntervalMs = 500; }},
    {"token bucket 2/s, burst 5", 500,
     [](promosim::Options& o) {
         o.bucketRate = 2;
         o.bucketBurst = 5;
     }},
    {"rolling window 10 in 5 s", 500,
     [](promosim::Options& o) {
         o.windowCount = 10;
         o.windowSeconds = 5;
     }},
};

enum class Pace { Learned, Fixed1000, FixedAtLimit, LearnedWithChange };
const char* const kPaceNames[] = {"learned", "fixed 1000 ms", "fixed at the limit", "learned"};

struct Case {
    int model;
    Pace pace;
};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (int m = 0; m < int(std::size(kModels)); ++m)
        for (Pace pace :
             {Pace::Learned, Pace::Fixed1000, Pace::FixedAtLimit, Pace::LearnedWithChange})
            cases.push_back({m, pace});
    return cases;
}

struct Figures {
    double ofCeiling = 0;
    double tooFrequentPer100 = 0;
    bool exactlyOnce = false;
    int refusedBeforeFollowing = -1;
};

// One run in this process; prints its figures on one line.
int RunCase(const Case& c) {
    const LimitModel& model = kModels[c.model];
    promosim::Options options;
    options.minIntervalMs = 0;
    model.set(options);
    if (c.pace == Pace::LearnedWithChange) {
        options.limitChangeAfter = kChangeAfter;
        options.limitChangeFactor = kChangeFactor;
    }
    std::vector<std::string> codes;
    Text list;
    for (int i = 0; i < kCodes; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "PC%04d", i);
        codes.push_back(code);
        list += (list.empty() ? "" : "\r\n") + std::string(code);
    }
    options.validCodes = codes;
    promosim::PromoSim sim;
    if (!sim.Start(options)) return 1;
    const ServiceHosts hosts = testing::AllHostsAt(sim.HostPort());
    HttpStack http;
    std::unique_ptr<SharedState> shared = CreateSharedState();
    MainWindow window(http, hosts, *shared);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        testing::SignInThroughBrowser(window, http).empty()) {
        std::fprintf(stderr, "the window did not sign in\n");
        return 1;
    }
    const int pace = c.pace == Pace::Fixed1000      ? 1000
                     : c.pace == Pace::FixedAtLimit ? int(model.intervalMs)
                                                    : 1000;
    window.findChild<QLineEdit*>("speedBox")->setText(QString::number(pace));
    window.findChild<QAction*>("autoRetryAction")->trigger();
    if (c.pace == Pace::Learned || c.pace == Pace::LearnedWithChange)
        window.findChild<QAction*>("learnPaceAction")->trigger();
    window.Controls().SetCodeListText(list);
    sim.ClearLog();
    const int tooFrequentBefore = sim.TooFrequentAnswers();
    const auto started = Clock::now();
    QTest::mouseClick(window.findChild<QPushButton*>("exchangeButton"), Qt::LeftButton);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    Figures figures;
    figures.ofCeiling = kCodes / seconds / (1000 / model.intervalMs);
    figures.tooFrequentPer100 = (sim.TooFrequentAnswers() - tooFrequentBefore) * 100.0 / kCodes;
    std::map<std::string, int> redeemed;
    for (const promosim::Redemption& r : sim.Redemptions()) ++redeemed[r.code];
    figures.exactlyOnce = redeemed.size() == codes.size();
    for (const auto& [code, times] : redeemed) figures.exactlyOnce &= times == 1;
    if (c.pace == Pace::LearnedWithChange) {
        // Each request has its entry, in the order the service logged them.
        const auto& entries = window.Record().Entries();
        std::vector<int64_t> sent;
        for (const auto& request : sim.Log())
            if (request.path == testing::kExchangePath) sent.push_back(request.timeMs);
        int accepted = 0;
        figures.refusedBeforeFollowing = 0;
        const double newInterval = model.intervalMs * kChangeFactor;
        for (size_t i = 0; i < entries.size() && i < sent.size(); ++i) {
            const bool refused = entries[i].outcome == QStringLiteral("操作频繁");
            if (accepted >= kChangeAfter) {
                if (i > 0 && double(sent[i] - sent[i - 1]) >= newInterval - 1) break;
                if (refused) ++figures.refusedBeforeFollowing;
            }
            if (!refused) ++accepted;
        }
    }
    std::printf("RESULT %.4f %.3f %d %d\n", figures.ofCeiling, figures.tooFrequentPer100,
                figures.exactlyOnce ? 1 : 0, figures.refusedBeforeFollowing);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update");
    const std::vector<Case> cases = AllCases();
    if (argc == 3 && std::string(argv[1]) == "--case") {
        QApplication app(argc, argv);
        const int index = std::atoi(argv[2]);
        if (index < 0 || index >= int(cases.size())) return 2;
        return RunCase(cases[size_t(index)]);
    }

    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({"--case", QString::number(i)});
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        runs.push_back(std::move(process));
    }
    std::vector<Figures> results(cases.size());
    bool allRan = true;
    for (size_t i = 0; i < runs.size(); ++i) {
        QProcess& run = *runs[i];
        run.waitForFinished(20 * 60 * 1000);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("RESULT "));
        Figures& f = results[i];
        int once = 0;
        if (at < 0 ||
            std::sscanf(out.mid(at).toUtf8().constData(), "RESULT %lf %lf %d %d", &f.ofCeiling,
                        &f.tooFrequentPer100, &once, &f.refusedBeforeFollowing) != 4) {
            std::fprintf(stderr, "run %zu gave no figures\n", i);
            allRan = false;
        }
        f.exactlyOnce = once == 1;
    }

    bench::BenchHeader();
    char metric[160];
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Figures& f = results[i];
        const char* model = kModels[c.model].name;
        const bool learned = c.pace == Pace::Learned;
        if (c.pace == Pace::LearnedWithChange) {
            std::snprintf(
                metric, sizeof metric,
                "%s tightened 1.6x after %d codes: refusals before the pace followed vs 2", model,
                kChangeAfter);
            BenchRow("pace", metric, {double(f.refusedBeforeFollowing), "answers"}, {2, "answers"},
                     "<= 1", f.refusedBeforeFollowing >= 0 && f.refusedBeforeFollowing <= 2);
            continue;
        }
        std::snprintf(metric, sizeof metric, "%s, %s pace: codes per minute vs the ceiling", model,
                      kPaceNames[int(c.pace)]);
        const double ceiling = 60000 / kModels[c.model].intervalMs;
        BenchRow("pace", metric, {f.ofCeiling * ceiling, "/min"}, {ceiling, "/min"},
                 learned ? ">= 0.95" : "", f.ofCeiling >= 0.95);
        std::snprintf(metric, sizeof metric, "%s, %s pace: too frequent per 100 codes vs 1", model,
                      kPaceNames[int(c.pace)]);
        BenchRow("pace", metric, {f.tooFrequentPer100, "answers"}, {1, "answers"},
                 learned ? "<= 1" : "", f.tooFrequentPer100 <= 1);
        std::snprintf(metric, sizeof metric, "%s, %s pace: every code redeemed exactly once", model,
                      kPaceNames[int(c.pace)]);
        BenchRow("pace", metric, {f.exactlyOnce ? 1.0 : 0.0, "yes"}, {1, "yes"}, "= 1",
                 f.exactlyOnce);
    }
    return allRan ? 0 : 1;
}
