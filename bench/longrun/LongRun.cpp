// Ten thousand codes at pace 0 with drawing on through the real window, against promo-sim in
// a process of its own: how much the whole process grows, and the cost of appending a notice
// line to a full box against an almost empty one. Goal for memory: the process grows by no
// more than 20 MB over the run. A short run goes first, so that one-time costs of the first run
// (threads, TLS, glyphs) do not count as growth.
#include <malloc.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "BenchTable.h"
#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "support/Hosts.h"
#include "support/WindowProbes.h"
#include "text/CodeListText.h"
#include "text/CodePages.h"

using namespace luckycode;
using luckycode::bench::BenchRow;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCodes = 10000;
constexpr int kWarmUpCodes = 200;
constexpr int kAppendLines = 20000;
constexpr int kSample = 1000;
// The most the process may grow over the run of kCodes codes with a draw after each.
constexpr double kGrowthGoalMb = 20;

// Bytes the allocator has handed out and not had back, small and mapped blocks together.
double HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The notice box's text in the box's own terms: UTF-16 code units, two bytes each.
double NoticeUtf16Bytes(const MainWindow& window) {
    return double(GbkToQString(window.NoticeText()).size()) * 2.0;
}

// promo-sim as a child process, so that its request log does not count in our heap.
class SimProcess {
public:
    bool Start(const QStringList& codes) {
        m_process.setProgram(QStringLiteral(LUCKYCODE_PROMO_SIM));
        m_process.setArguments({"--port", "0", "--min-interval", "0", "--codes", codes.join(',')});
        m_process.start();
        if (!m_process.waitForStarted(10000)) return false;
        QString said;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        static const QRegularExpression address(QStringLiteral("http://(127\\.0\\.0\\.1:\\d+)"));
        while (Clock::now() < deadline) {
            m_process.waitForReadyRead(100);
            said += QString::fromUtf8(m_process.readAllStandardOutput());
            const QRegularExpressionMatch match = address.match(said);
            if (match.hasMatch()) {
                m_hostPort = match.captured(1).toStdString();
                return true;
            }
        }
        return false;
    }
    ~SimProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    const std::string& HostPort() const { return m_hostPort; }

private:
    QProcess m_process;
    std::string m_hostPort;
};

double Mean(const std::vector<double>& values, size_t from, size_t count) {
    return std::accumulate(values.begin() + long(from), values.begin() + long(from + count), 0.0) /
           double(count);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update");
    QApplication app(argc, argv);

    QStringList codes;
    Text warmUpList;
    Text list;
    for (int i = 0; i < kWarmUpCodes + kCodes; ++i) {
        const QString code = QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0'));
        codes << code;
        (i < kWarmUpCodes ? warmUpList : list) += code.toStdString() + "\r\n";
    }
    SimProcess sim;
    if (!sim.Start(codes)) {
        std::fprintf(stderr, "promo-sim did not start\n");
        return 1;
    }
    const ServiceHosts hosts = testing::AllHostsAt(sim.HostPort());
    HttpStack http;
    std::unique_ptr<SharedState> shared = CreateSharedState();

    // The real run.
    auto window = std::make_unique<MainWindow>(http, hosts, *shared);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) ||
        testing::SignInThroughBrowser(*window, http).empty()) {
        std::fprintf(stderr, "the window did not sign in\n");
        return 1;
    }
    window->findChild<QLineEdit*>("speedBox")->setText("0");
    window->findChild<QCheckBox*>("drawWhileRedeemingCheck")->setChecked(true);
    window->Controls().SetCodeListText(warmUpList);
    QTest::mouseClick(window->findChild<QPushButton*>("exchangeButton"), Qt::LeftButton);
    window->Controls().SetCodeListText(list);
    QTest::qWait(500);  // let the page settle so its own work does not count
    malloc_trim(0);
    const double heapBefore = HeapBytes();
    const double residentBefore = ResidentBytes();
    const double textBefore = NoticeUtf16Bytes(*window);
    const size_t gbkBefore = window->NoticeText().size();
    testing::TickMonitor ticks;
    ticks.Start();
    const auto started = Clock::now();
    QTest::mouseClick(window->findChild<QPushButton*>("exchangeButton"), Qt::LeftButton);
    const double runSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double largestGap = double(ticks.LargestGapMs());
    ticks.Stop();
    malloc_trim(0);
    const double heapGrowth = HeapBytes() - heapBefore;
    const double residentGrowth = ResidentBytes() - residentBefore;
    const double textGrowth = NoticeUtf16Bytes(*window) - textBefore;
    const Text notice = window->NoticeText();
    const size_t newLines = SplitText(notice.substr(gbkBefore), "\r\n").size();
    window.reset();

    // Appending alone, to a fresh box: each line timed with the events it leaves behind
    // (layout, scrolling, painting) dispatched, as the run dispatches them.
    window = std::make_unique<MainWindow>(http, hosts, *shared);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return 1;
    QTest::qWait(500);
    const Text lines[] = {
        "\xB6\xD2\xBB\xBB\xB3\xC9\xB9\xA6\xA3\xAC\xC4\xFA\xBB\xF1\xB5\xC3\xC1\xCB\xD2\xBB\xB4\xCE"
        "\xB3\xE9\xBD\xB1\xBB\xFA\xBB\xE1\r\n",   // 兑换成功，您获得了一次抽奖机会
        "\xD0\xD2\xD4\xCB\xBB\xD5\xD5\xC2\r\n"};  // 幸运徽章
    malloc_trim(0);
    const double appendHeapBefore = HeapBytes();
    const double appendResidentBefore = ResidentBytes();
    const double appendTextBefore = NoticeUtf16Bytes(*window);
    std::vector<double> cost;
    cost.reserve(kAppendLines);
    for (int i = 0; i < kAppendLines; ++i) {
        const auto t0 = Clock::now();
        window->Controls().AppendNotice(lines[i % 2]);
        QCoreApplication::processEvents();
        cost.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    malloc_trim(0);
    const double appendHeapGrowth = HeapBytes() - appendHeapBefore;
    const double appendResidentGrowth = ResidentBytes() - appendResidentBefore;
    const double appendTextGrowth = NoticeUtf16Bytes(*window) - appendTextBefore;
    const double firstCost = Mean(cost, 0, kSample);
    const double lastCost = Mean(cost, kAppendLines - kSample, kSample);
    window.reset();

    std::printf("# %d codes with draws in %.1f s (%zu new notice lines); largest gap %.0f ms\n",
                kCodes, runSeconds, newLines, largestGap);
    std::printf("# run: heap +%.1f MB, resident +%.1f MB, notice text +%.2f MB as UTF-16\n",
                heapGrowth / 1e6, residentGrowth / 1e6, textGrowth / 1e6);
    std::printf("# appending alone: heap +%.1f MB, resident +%.1f MB, text +%.2f MB as UTF-16\n",
                appendHeapGrowth / 1e6, appendResidentGrowth / 1e6, appendTextGrowth / 1e6);
    bench::BenchHeader();
    BenchRow("longrun", "process resident growth over 10,000 codes with draws vs 20 MB",
             {residentGrowth / 1e6, "MB"}, {kGrowthGoalMb, "MB"}, "<= 1",
             residentGrowth / 1e6 <= kGrowthGoalMb);
    BenchRow("longrun", "process resident growth, 20,000 appended lines alone vs 20 MB",
             {appendResidentGrowth / 1e6, "MB"}, {kGrowthGoalMb, "MB"}, "", true);
    BenchRow("longrun", "AppendNotice, last 1,000 of 20,000 lines vs first 1,000", {lastCost, "us"},
             {firstCost, "us"}, "<= 1.5", lastCost / firstCost <= 1.5);
    BenchRow("longrun", "largest gap of a 10 ms timer during the run vs 250 ms", {largestGap, "ms"},
             {250, "ms"}, "< 1", largestGap < 250);
    return 0;
}
