// promo-sim: runs the simulated promotion service on loopback until SIGINT or SIGTERM.
#include <pthread.h>

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "promo-sim/PromoSim.h"

namespace {

constexpr char kUsage[] =
    "Usage: promo-sim [options]\n"
    "  --port N              port on 127.0.0.1 (0, the default, picks a free one)\n"
    "  --codes A,B,...       the valid codes (default: the eleven demo codes)\n"
    "  --min-interval MS     shortest gap between two redemptions of a session (default 500)\n"
    "  --site-domain DOMAIN  answer as a site on several names of DOMAIN (e.g. example.com),\n"
    "                        chosen by the Host header: www.DOMAIN the live page, login.DOMAIN\n"
    "                        the sign-in (in a frame and in a window the page opens),\n"
    "                        act.DOMAIN the redemption, draw.DOMAIN the draw; the session\n"
    "                        cookies are set for DOMAIN. The names must resolve to 127.0.0.1.\n"
    "  --too-frequent-every N\n"
    "                        answer every Nth signed-in redemption \"too frequent\" (ret\n"
    "                        102), as a throttling service does (default 0: never)\n"
    "  --retry-after S       send \"Retry-After: S\" with each \"too frequent\" answer\n"
    "  --expire-after N      end a session once N of its codes were answered; its next\n"
    "                        redemption gets \"not signed in\" (GET /__sim/expire ends every\n"
    "                        session at once)\n"
    "  --no-answer-once A,B,...   leave the first request of each code unanswered (the\n"
    "                        connection stays silent until the client gives up)\n"
    "  --latency MS          delay every answer by MS milliseconds\n"
    "  --fault ENDPOINT:MODE[=N]   a fault mode; may be repeated\n"
    "        ENDPOINT: live, exchange, draw, signin, bind, all\n"
    "        MODE: latency=MS, hang, close, body=MB, zero, lf, bigheaders, redirect, status=CODE\n"
    "  --help                this text\n";

// A domain of letters, digits, "-" and ".", with a dot inside: it goes into pages and cookies.
bool IsDomain(const std::string& text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    if (text.find('.') == std::string::npos) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// Applies one "ENDPOINT:MODE[=N]" to `faults`; false when it does not parse.
bool ParseFault(const std::string& text, std::map<promosim::Endpoint, promosim::Fault>& faults) {
    static const std::map<std::string, promosim::Endpoint> endpoints = {
        {"live", promosim::Endpoint::LivePage},   {"exchange", promosim::Endpoint::Exchange},
        {"draw", promosim::Endpoint::Draw},       {"signin", promosim::Endpoint::SignIn},
        {"bind", promosim::Endpoint::BindRegion}, {"all", promosim::Endpoint::All}};
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const auto endpoint = endpoints.find(text.substr(0, colon));
    if (endpoint == endpoints.end()) return false;
    std::string mode = text.substr(colon + 1);
    int number = 0;
    const size_t eq = mode.find('=');
    const bool hasNumber = eq != std::string::npos;
    if (hasNumber) {
        if (!ParseInt(mode.substr(eq + 1), number)) return false;
        mode.resize(eq);
    }
    promosim::Fault& fault = faults[endpoint->second];
    if (mode == "latency" && hasNumber) {
        fault.latencyMs = number;
    } else if (mode == "body" && hasNumber) {
        fault.bodyMegabytes = number;
    } else if (mode == "status" && hasNumber) {
        fault.errorStatus = number;
    } else if (hasNumber) {
        return false;
    } else if (mode == "hang") {
        fault.hang = true;
    } else if (mode == "close") {
        fault.closeWithoutAnswer = true;
    } else if (mode == "zero") {
        fault.zeroByteInBody = true;
    } else if (mode == "lf") {
        fault.bareLineFeed = true;
    } else if (mode == "bigheaders") {
        fault.bigHeaders = true;
    } else if (mode == "redirect") {
        fault.redirect = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    promosim::Options options;
    std::map<promosim::Endpoint, promosim::Fault> faults;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "promo-sim: " << arg << ": unknown option or missing value\n" << kUsage;
            return 2;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--port") {
            ok = ParseInt(value, options.port) && options.port <= 65535;
        } else if (arg == "--codes") {
            options.validCodes.clear();
            std::stringstream list(value);
            for (std::string code; std::getline(list, code, ',');) {
                if (!code.empty()) options.validCodes.push_back(code);
            }
        } else if (arg == "--min-interval") {
            ok = ParseInt(value, options.minIntervalMs);
        } else if (arg == "--too-frequent-every") {
            ok = ParseInt(value, options.tooFrequentEvery);
        } else if (arg == "--retry-after") {
            ok = ParseInt(value, options.retryAfterSeconds);
        } else if (arg == "--expire-after") {
            ok = ParseInt(value, options.expireAfterCodes);
        } else if (arg == "--no-answer-once") {
            std::stringstream list(value);
            for (std::string code; std::getline(list, code, ',');) {
                if (!code.empty()) options.noAnswerOnceCodes.push_back(code);
            }
        } else if (arg == "--site-domain") {
            ok = IsDomain(value);
            options.siteDomain = value;
        } else if (arg == "--latency") {
            ok = ParseInt(value, faults[promosim::Endpoint::All].latencyMs);
        } else if (arg == "--fault") {
            ok = ParseFault(value, faults);
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "promo-sim: bad option " << arg << " " << value << "\n" << kUsage;
            return 2;
        }
    }

    // The signals are taken by sigwait below, never by the server's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The service runs on a thread of its own; this one waits for the signal.
    QCoreApplication app(argc, argv);
    promosim::PromoSim sim;
    for (const auto& [endpoint, fault] : faults) sim.SetFault(endpoint, fault);
    if (!sim.Start(options)) {
        std::cerr << "promo-sim: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    std::cout << "promo-sim listening on http://" << sim.HostPort() << std::endl;
    if (!options.siteDomain.empty()) {
        using promosim::SiteRole;
        std::cout << "site: live page http://" << sim.HostPort(SiteRole::Live)
                  << ", sign-in http://" << sim.HostPort(SiteRole::SignIn) << ", redemption http://"
                  << sim.HostPort(SiteRole::Activity) << ", draw http://"
                  << sim.HostPort(SiteRole::Draw) << std::endl;
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    sim.Stop();
    return 0;
}
