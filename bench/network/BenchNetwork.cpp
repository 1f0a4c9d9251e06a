// Per code over https at the speed of the network: the redemption run against promo-sim over TLS
// through a delaying proxy, against a plain libcurl loop that keeps its connection, in one run.
#include <curl/curl.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "DelayProxy.h"
#include "draw/Draw.h"
#include "draw/SessionToken.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "redeem/RandomFraction.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "support/FakeControls.h"
#include "support/Hosts.h"
#include "support/TestCertificates.h"
#include "text/JsUnescape.h"

using namespace luckycode;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCodes = 30;
constexpr int kRuns = 5;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Claims every byte as handled, since a smaller count would make libcurl fail the transfer.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// MakeCodes("R3X", 30) gives R3X0000 to R3X0029. The buffer holds 15 characters, so a long prefix
// would have its numbers cut off and the codes would no longer differ.
std::vector<std::string> MakeCodes(const std::string& prefix, int count) {
    std::vector<std::string> codes;
    char buffer[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%04d", prefix.c_str(), i);
        codes.push_back(buffer);
    }
    return codes;
}

// The floor: the same requests with one easy handle, whose connection libcurl keeps open.
double KeepAliveSecondsPerCode(const std::string& origin, const std::string& caBundle,
                               const std::vector<std::string>& codes, const std::string& skey,
                               bool draw) {
    CURL* curl = curl_easy_init();
    const std::string cookie = "skey=" + skey;
    const ServiceHosts hosts = testing::AllHostsAt(origin);
    const std::string form = DrawForm(GtkOfSkey(skey));
    const auto start = Clock::now();
    for (const std::string& code : codes) {
        const std::string url = RedemptionUrl(hosts, code, RandomFraction());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_perform(curl);
        if (!draw) continue;
        const std::string drawUrl = DrawUrl(hosts);
        curl_easy_setopt(curl, CURLOPT_URL, drawUrl.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_perform(curl);
    }
    const double perCode = Seconds(Clock::now() - start) / double(codes.size());
    curl_easy_cleanup(curl);
    return perCode;
}

struct Runner {
    HttpStack http;
    testing::FakeControls controls;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    // Declared last because members are initialised in order and this one is built from those
    // above.
    ToolContext context{controls, http, hosts, stopRequested, lastGtk};

    Runner(const std::string& origin, const std::string& caBundle, const std::string& skey) {
        hosts = testing::AllHostsAt(origin);
        http.SetCaBundle(caBundle);
        http.Cookies().StoreFromResponse(origin + "/",
                                         "skey=" + skey + "; Path=/; Secure; HttpOnly");
        controls.browserAddress = origin + "/radu/s5/live.html";
    }
    double SecondsPerCode(const std::vector<std::string>& codes, bool draw) {
        controls.codeList.clear();
        for (const auto& code : codes) controls.codeList += code + "\r\n";
        controls.speed = "0";
        controls.drawWhileRedeeming = draw;
        const auto start = Clock::now();
        RunRedemption(context, controls);
        return Seconds(Clock::now() - start) / double(codes.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const testsupport::TestCertificates certificates({"localhost"});
    if (!certificates.Made()) {
        std::fprintf(stderr, "bench_network: no certificate (openssl)\n");
        return 1;
    }
    const std::string caBundle = certificates.Authority();
    // Both sides trust the test authority alone. The machine's SSL_CERT_FILE and SSL_CERT_DIR
    // would add the system's authorities to the run layer's store, read once per stack (some
    // 40 ms), and every run makes a stack of its own, where the tool makes one per process.
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");

    // Every run gets codes of its own, so each is redeemed (and brings its draw chance) once.
    int runs = 0;
    auto nextCodes = [&runs] { return MakeCodes("R" + std::to_string(runs++) + "X", kCodes); };
    std::vector<std::string> allCodes;
    for (int i = 0; i < kRuns * 8 + 1; ++i) {
        const auto codes = MakeCodes("R" + std::to_string(i) + "X", kCodes);
        allCodes.insert(allCodes.end(), codes.begin(), codes.end());
    }
    promosim::Options options;
    options.minIntervalMs = 0;
    options.validCodes = allCodes;
    options.tlsCertificateFile = certificates.Certificate();
    options.tlsKeyFile = certificates.Key();
    promosim::PromoSim sim;
    if (!sim.Start(options)) {
        std::fprintf(stderr, "bench_network: promo-sim did not start over TLS\n");
        return 1;
    }
    const std::string skey = sim.CreateSession("bench");
    sim.SetDrawChances(skey, 1000000);

    using luckycode::bench::BenchRow;
    for (const int roundTripMs : {50, 0}) {
        bench::DelayProxy proxy;
        if (!proxy.Start(sim.HttpsPort(), std::chrono::milliseconds(roundTripMs))) return 1;
        const std::string origin = "https://127.0.0.1:" + std::to_string(proxy.Port());
        if (runs == 0) Runner(origin, caBundle, skey).SecondsPerCode(nextCodes(), true);
        for (const bool draw : {false, true}) {
            // Each side starts from nothing, as a user's first run does: a new connection and a
            // full TLS handshake, then whatever it keeps. The two take turns; medians of kRuns.
            std::vector<double> floors, tools;
            int floorConnections = 0, toolConnections = 0;
            for (int run = 0; run < kRuns; ++run) {
                proxy.ResetConnections();
                floors.push_back(
                    KeepAliveSecondsPerCode(origin, caBundle, nextCodes(), skey, draw));
                floorConnections = std::max(floorConnections, proxy.Connections());
                proxy.ResetConnections();
                Runner runner(origin, caBundle, skey);
                tools.push_back(runner.SecondsPerCode(nextCodes(), draw));
                toolConnections = std::max(toolConnections, proxy.Connections());
            }
            const double floor = bench::Median(floors);
            const double tool = bench::Median(tools);

            char metric[200];
            const double goal = roundTripMs > 0 ? 1.1 : 1.5;
            char goalText[16];
            std::snprintf(goalText, sizeof goalText, "<= %.1f", goal);
            std::snprintf(metric, sizeof metric,
                          "https per code, %d codes, pace 0, draw %s, %d ms round trip, run layer "
                          "vs keep-alive libcurl loop, median of %d",
                          kCodes, draw ? "on" : "off", roundTripMs, kRuns);
            BenchRow("network", metric, {tool * 1e3, "ms"}, {floor * 1e3, "ms"}, goalText,
                     tool / floor <= goal);
            std::snprintf(metric, sizeof metric,
                          "connections opened per run (one host), most of %d runs, draw %s, %d ms "
                          "round trip, vs the loop's",
                          kRuns, draw ? "on" : "off", roundTripMs);
            BenchRow("network", metric, {double(toolConnections), ""},
                     {double(floorConnections), ""}, "<= 1", toolConnections <= 1);
        }
    }
    return 0;
}
