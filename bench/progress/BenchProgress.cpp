// What the progress file costs a code: the redemption run through the window's controls with
// the file on (each row written, flushed and synced before the next request) against the same
// run with it off, over a link with a 50 ms round trip and over none, in one run.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "app/NoticeEdit.h"
#include "app/WindowControlsAdapter.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "network/DelayProxy.h"
#include "promo-sim/PromoSim.h"
#include "record/ProgressLog.h"
#include "record/RecordKeeper.h"
#include "record/RunRecord.h"
#include "redeem/RunRedemption.h"
#include "support/Hosts.h"
#include "text/CodePages.h"

using namespace luckycode;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCodes = 30;
constexpr int kRuns = 5;

std::vector<std::string> MakeCodes(int run) {
    std::vector<std::string> codes;
    char buffer[16];
    for (int i = 0; i < kCodes; ++i) {
        std::snprintf(buffer, sizeof buffer, "P%02dX%02d", run, i);
        codes.push_back(buffer);
    }
    return codes;
}

// The window's controls over real widgets and a record, as the window has them, without the
// browser.
struct Window {
    bool open = true;
    RunRecord record;
    ProgressLog progress{record, [](const QString& reason) {
                             std::fprintf(stderr, "bench_progress: %s\n", qPrintable(reason));
                         }};
    RecordKeeper keeper{record, progress, open, [] {}};
    WindowControlsAdapter controls{open, {[](const Text&) {}, [](const QString&) {}}};
    QPlainTextEdit codeListBox;
    QLineEdit speedBox{QStringLiteral("0")};
    QLineEdit drawCountBox{QStringLiteral("1")};
    QCheckBox drawCheck;
    NoticeEdit noticeBox;
    HttpStack http;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    ToolContext context{controls, http, hosts, stopRequested, lastGtk};

    Window(const std::string& origin, const std::string& skey) {
        hosts = testing::AllHostsAt(origin);
        http.Cookies().StoreFromResponse(origin + "/", "skey=" + skey + "; Path=/");
        controls.Attach({&codeListBox, &speedBox, &drawCountBox, &drawCheck, nullptr, &noticeBox});
    }
    double SecondsPerCode(const std::vector<std::string>& codes) {
        Text list;
        for (const std::string& code : codes) list += code + "\r\n";
        controls.SetCodeListText(list);
        drawCheck.setChecked(true);
        const auto start = Clock::now();
        RunRedemption(context, keeper);
        return std::chrono::duration<double>(Clock::now() - start).count() / double(codes.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    int runs = 0;
    std::vector<std::string> allCodes;
    for (int i = 0; i < 4 * kRuns * 2 + 1; ++i) {
        const auto codes = MakeCodes(i);
        allCodes.insert(allCodes.end(), codes.begin(), codes.end());
    }
    promosim::Options options;
    options.minIntervalMs = 0;
    options.validCodes = allCodes;
    promosim::PromoSim sim;
    if (!sim.Start(options)) {
        std::fprintf(stderr, "bench_progress: promo-sim did not start\n");
        return 1;
    }
    const std::string skey = sim.CreateSession("bench");
    sim.SetDrawChances(skey, 1000000);

    for (const int roundTripMs : {50, 0}) {
        bench::DelayProxy proxy;
        if (!proxy.Start(sim.Port(), std::chrono::milliseconds(roundTripMs))) return 1;
        const std::string origin = "127.0.0.1:" + std::to_string(proxy.Port());
        // One warm-up: the first run of a process sets up threads and fonts.
        if (runs == 0) Window(origin, skey).SecondsPerCode(MakeCodes(runs++));
        std::vector<double> off, on;
        for (int run = 0; run < kRuns; ++run) {
            off.push_back(Window(origin, skey).SecondsPerCode(MakeCodes(runs++)));
            Window saving(origin, skey);
            QString reason;
            const QString path = dir.filePath(QStringLiteral("progress-%1.csv").arg(run));
            if (!saving.progress.Start(path, &reason)) {
                std::fprintf(stderr, "bench_progress: %s\n", qPrintable(reason));
                return 1;
            }
            on.push_back(saving.SecondsPerCode(MakeCodes(runs++)));
        }
        char metric[200];
        std::snprintf(metric, sizeof metric,
                      "per code, %d codes, pace 0, draw on, %d ms round trip, progress file on "
                      "(3 synced rows a code) vs off, median of %d",
                      kCodes, roundTripMs, kRuns);
        const bench::Figure measured{bench::Median(on) * 1e3, "ms"};
        const bench::Figure baseline{bench::Median(off) * 1e3, "ms"};
        // With no delay the row only shows what syncing costs; the goal is for a real link.
        if (roundTripMs > 0)
            bench::BenchRow("progress", metric, measured, baseline, "<= 1.1",
                            measured.value / baseline.value <= 1.1);
        else
            bench::BenchRow("progress", metric, measured, baseline, "", false);
    }
    return 0;
}
