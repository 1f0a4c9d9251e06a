// The redemption run against the simulated service: cost per code against a plain libcurl
// loop, the gaps between requests at a set pace, and the CPU a slow run uses.
#include <curl/curl.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchTable.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/RandomFraction.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/FakeControls.h"
#include "support/Hosts.h"
#include "text/JsUnescape.h"

using namespace luckycode;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// User and system time of the whole process, all its threads included, since it started. A single
// reading says nothing about one run; main takes the difference of two.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reports the whole block as taken, because libcurl fails the transfer on any other count. Without
// this callback the bodies would go to standard output.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The same GETs with a fresh easy handle each, no connection kept: the baseline these rows have
// always had (bench/network measures against a loop that keeps its connection).
double PlainCurlSecondsPerCode(const std::string& hostPort, const std::vector<std::string>& codes,
                               const std::string& skey) {
    // The clock also covers building each URL and creating and freeing each handle, so these count
    // towards the time per code.
    const auto start = Clock::now();
    for (const std::string& code : codes) {
        CURL* curl = curl_easy_init();
        const std::string url = "http://" + hostPort +
                                "/cf/a20140424cfplive/exchange.php?sKey=" + code +
                                "&t=" + RandomFraction();
        const std::string cookie = "skey=" + skey;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    return Seconds(Clock::now() - start) / double(codes.size());
}

struct Runner {
    promosim::PromoSim& sim;
    HttpStack http;
    testing::FakeControls controls;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    ToolContext context{controls, http, hosts, stopRequested, lastGtk};

    Runner(promosim::PromoSim& s, const std::string& skey) : sim(s) {
        hosts = testing::AllHostsAt(sim.HostPort());
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
    }
    double Run(const std::vector<std::string>& codes, int pace) {
        controls.codeList.clear();
        for (const auto& code : codes) controls.codeList += code + "\r\n";
        controls.speed = std::to_string(pace);
        const auto start = Clock::now();
        RunRedemption(context, controls);
        return Seconds(Clock::now() - start);
    }
};

// MakeCodes('B', 3) gives B00000, B00001 and B00002. The buffer holds a prefix, at most six digits
// and the terminator, so a count above 1000000 would cut codes short. A different prefix per run
// keeps the lists from sharing a code.
std::vector<std::string> MakeCodes(char prefix, int count) {
    std::vector<std::string> codes;
    char buffer[8];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%c%05d", prefix, i);
        codes.push_back(buffer);
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto baselineCodes = MakeCodes('B', 200);
    const auto toolCodes = MakeCodes('T', 200);
    promosim::Options options;
    options.minIntervalMs = 0;
    // Only the B and T codes are given to the simulator as valid; the warm-up code and the later G
    // and C codes are not among them.
    options.validCodes = baselineCodes;
    options.validCodes.insert(options.validCodes.end(), toolCodes.begin(), toolCodes.end());
    promosim::PromoSim sim;
    if (!sim.Start(options)) return 1;
    const std::string skey = sim.CreateSession("bench");
    Runner runner(sim, skey);

    // Warm both paths once so that neither pays first-use costs in the figures.
    PlainCurlSecondsPerCode(sim.HostPort(), {"WARMUP"}, skey);
    runner.Run({"WARMUP"}, 0);

    const double baseline = PlainCurlSecondsPerCode(sim.HostPort(), baselineCodes, skey);
    // Run returns a total, so it is divided by the 200 codes to compare with the baseline, which
    // is already per code.
    const double tool = runner.Run(toolCodes, 0) / double(toolCodes.size());

    // Drops the requests logged so far, so that the gaps below come from the paced run alone.
    sim.ClearLog();
    runner.Run(MakeCodes('G', 20), 200);
    std::vector<int64_t> gaps;
    // -1 means no exchange request has been seen yet, so the first one only sets the starting
    // point. Times 1000, 1205 and 1411 give the gaps 205 and 206.
    int64_t previous = -1;
    for (const auto& request : sim.Log()) {
        if (request.path != "/cf/a20140424cfplive/exchange.php") continue;
        if (previous >= 0) gaps.push_back(request.timeMs - previous);
        previous = request.timeMs;
    }
    // Sorting puts the shortest gap first and the median at size / 2: with 19 gaps, index 9 has
    // nine on either side.
    std::sort(gaps.begin(), gaps.end());

    const double cpuBefore = ProcessCpuSeconds();
    const double wall = runner.Run(MakeCodes('C', 10), 1000);
    const double cpu = ProcessCpuSeconds() - cpuBefore;

    using luckycode::bench::BenchRow;
    BenchRow("redeem", "time per code, 200 codes, pace 0, vs plain libcurl loop",
             {tool * 1e3, "ms"}, {baseline * 1e3, "ms"}, "<= 1.5", tool / baseline <= 1.5);
    const double shortest = double(gaps.front());
    const double median = double(gaps[gaps.size() / 2]);
    BenchRow("redeem", "shortest gap between requests, pace 200 ms", {shortest, "ms"}, {200, "ms"},
             ">= 1", shortest >= 200);
    // The target is a ratio to the 200 ms pace, while the check compares milliseconds: 200 * 1.075
    // = 215.
    BenchRow("redeem", "median gap between requests, pace 200 ms", {median, "ms"}, {200, "ms"},
             "< 1.075", median < 215);
    // CPU time is judged against the run's own wall time: a run of 10 s passes with less than 200
    // ms of CPU.
    BenchRow("redeem", "process CPU during 10 codes at pace 1000 ms", {cpu * 1e3, "ms"},
             {wall * 1e3, "ms"}, "< 0.02", cpu / wall < 0.02);
    return 0;
}
