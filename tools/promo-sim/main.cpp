// promo-sim: runs the simulated promotion service on loopback until SIGINT or SIGTERM.
#include <pthread.h>

#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimText.h"

namespace {

constexpr char kUsage[] =
    "Usage: promo-sim [options]\n"
    "  --port N              port on 127.0.0.1 (0, the default, picks a free one); with TLS\n"
    "                        it answers every request with 301 to the same target on https\n"
    "  --codes A,B,...       the valid codes (default: the eleven demo codes)\n"
    "  --min-interval MS     shortest gap between two redemptions of a session (default 500)\n"
    "  --site-domain DOMAIN  answer as a site on several names of DOMAIN (e.g. example.com),\n"
    "                        chosen by the Host header: www.DOMAIN the live page, login.DOMAIN\n"
    "                        the sign-in (in a frame and in a window the page opens),\n"
    "                        act.DOMAIN the redemption, draw.DOMAIN the draw; the session\n"
    "                        cookies are set for DOMAIN. The names must resolve to 127.0.0.1.\n"
    "  --tls-cert FILE       serve over https with this PEM certificate (its issuers' chain\n"
    "                        may follow it in the file); needs --tls-key. Every answer carries\n"
    "                        Strict-Transport-Security, the session cookies are Secure,\n"
    "                        HttpOnly and SameSite=None\n"
    "  --tls-key FILE        the certificate's private key, PEM, not encrypted\n"
    "  --https-port N        the https port on 127.0.0.1 (0, the default, picks a free one)\n"
    "  --too-frequent-every N\n"
    "                        answer every Nth signed-in redemption \"too frequent\" (ret\n"
    "                        102), as a throttling service does (default 0: never)\n"
    "  --retry-after S       send \"Retry-After: S\" with each \"too frequent\" answer\n"
    "  --bucket RATE:BURST   a token bucket per session: it starts with BURST tokens (a whole\n"
    "                        number), gains RATE tokens a second (a decimal) up to BURST\n"
    "                        again, and each redemption takes one; with no whole token left\n"
    "                        it is answered \"too frequent\" (e.g. 2:5)\n"
    "  --window COUNT:SECONDS\n"
    "                        answer a session's redemption \"too frequent\" when COUNT of its\n"
    "                        redemptions were let through in the last SECONDS (a decimal);\n"
    "                        refused ones are not counted (e.g. 10:5)\n"
    "  --limit-change-after N[:FACTOR]\n"
    "                        once N redemptions of all sessions were let through, space them\n"
    "                        FACTOR (a decimal, default 2) times as far apart: the minimum\n"
    "                        interval and the window's SECONDS times FACTOR, the bucket's RATE\n"
    "                        divided by it; below 1 loosens (e.g. 150:1.6)\n"
    "                        The limits combine: any of them refuses, and a redemption one\n"
    "                        refuses costs the others nothing (the minimum interval counts\n"
    "                        every attempt all the same)\n"
    "  --expire-after N      end a session once N of its codes were answered; its next\n"
    "                        redemption gets \"not signed in\" (GET /__sim/expire ends every\n"
    "                        session at once)\n"
    "  --no-answer-once A,B,...   leave the first request of each code unanswered (the\n"
    "                        connection stays silent until the client gives up)\n"
    "  --handled-no-answer-once A,B,...\n"
    "                        act on the first request of each code (the code is redeemed or\n"
    "                        refused as usual), then leave it unanswered the same way\n"
    "  --redeem-limit N      an account (a user name, across its sessions) that has redeemed\n"
    "                        N codes gets ret 105 \"今日兑换次数已用完\" for every further\n"
    "                        redemption (default 0: no limit)\n"
    "  --require-region MSG  an account must bind its game region through the live page's\n"
    "                        bind-region link first; until then its redemptions get ret 106\n"
    "                        MSG (such as \"请先绑定大区\")\n"
    "  --answer CODE=RET:MESSAGE\n"
    "                        answer each signed-in redemption of CODE with ret RET (a whole\n"
    "                        number) and MESSAGE (UTF-8, may hold ':' and '='), in place of\n"
    "                        the verdict on the code: RET 0 redeems it (after that it is\n"
    "                        used), any other RET redeems nothing. Sign-in, pace,\n"
    "                        --require-region and --redeem-limit still answer first. CODE\n"
    "                        need not be among --codes. May be repeated; a later answer for\n"
    "                        a code replaces an earlier one\n"
    "  --answers FILE        the same for each line of a UTF-8 file, CODE=RET:MESSAGE; empty\n"
    "                        lines and lines starting with '#' are left out\n"
    "  --host-only-cookie NAME\n"
    "                        the live page of a signed-in session also sets the cookie NAME\n"
    "                        without Domain (only the live page's host gets it back), and the\n"
    "                        sign-out expires it with \"NAME=; Path=/; Max-Age=0\", without\n"
    "                        Domain too\n"
    "  --latency MS          delay every answer by MS milliseconds\n"
    "  --fault ENDPOINT:MODE[=N]   a fault mode; may be repeated\n"
    "        ENDPOINT: live, exchange, draw, signin, bind, all\n"
    "        MODE: latency=MS, hang, close, handled-close, body=MB, endless, zero, lf,\n"
    "              bigheaders, redirect, status=CODE (endless: a body with no length that\n"
    "              goes on until the client closes the connection)\n"
    "  --help                this text\n"
    "GET /__sim/log lists the requests received, GET /__sim/redeemed the codes redeemed\n"
    "with the user and account that redeemed each.\n";

// A domain of letters, digits, "-" and ".", with a dot inside: it goes into pages and cookies.
bool IsDomain(const std::string& text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    // A single label such as "localhost" is refused.
    if (text.find('.') == std::string::npos) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A cookie name of letters, digits, "_" and "-": it goes into Set-Cookie lines as it is.
bool IsCookieName(const std::string& text) {
    // The lambda takes unsigned char because std::isalnum is undefined for negative values, which
    // a plain char above 0x7F could give.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

// Appends the codes of "A,B,..." to `codes`, empty items left out.
void AddCodes(const std::string& text, std::vector<std::string>& codes) {
    // Appends without clearing, so repeating an option adds to its list. "A,,B," gives A and B.
    std::stringstream list(text);
    for (std::string code; std::getline(list, code, ',');) {
        if (!code.empty()) codes.push_back(code);
    }
}

// Reads a whole number from 0 to 1000000 and leaves `value` untouched on failure. Callers that
// need a tighter range, such as ports, check it themselves afterwards.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // `end` must have reached the terminator, so "12x" fails. A number too large for long comes
    // back from strtol as LONG_MAX and fails the upper limit, and that limit also keeps the cast
    // to int exact.
    if (*end != '\0' || parsed < 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

// A decimal above 0 and at most 1000000, such as "2", "0.5" or "1.6": no sign, exponent or blank.
bool ParseDecimal(const std::string& text, double& value) {
    double parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed, std::chars_format::fixed);
    if (error != std::errc() || stop != end) return false;
    if (!(parsed > 0 && parsed <= 1000000)) return false;
    value = parsed;
    return true;
}

// Splits "A:B" at its first ":"; false when there is none. A side may be empty, for its own
// parser to refuse.
bool SplitAtColon(const std::string& text, std::string& first, std::string& second) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    first = text.substr(0, colon);
    second = text.substr(colon + 1);
    return true;
}

// "RATE:BURST" for the token bucket: a decimal rate and a whole burst, both above 0.
bool ParseBucket(const std::string& text, promosim::Options& options) {
    std::string rate;
    std::string burst;
    return SplitAtColon(text, rate, burst) && ParseDecimal(rate, options.bucketRate) &&
           ParseInt(burst, options.bucketBurst) && options.bucketBurst > 0;
}

// "COUNT:SECONDS" for the rolling window: a whole count and a decimal length, both above 0.
bool ParseWindow(const std::string& text, promosim::Options& options) {
    std::string count;
    std::string seconds;
    return SplitAtColon(text, count, seconds) && ParseInt(count, options.windowCount) &&
           options.windowCount > 0 && ParseDecimal(seconds, options.windowSeconds);
}

// "N" or "N:FACTOR" for the limits' change: a whole N above 0 and a decimal factor.
bool ParseLimitChange(const std::string& text, promosim::Options& options) {
    std::string after = text;
    std::string factor;
    const bool hasFactor = SplitAtColon(text, after, factor);
    if (!ParseInt(after, options.limitChangeAfter) || options.limitChangeAfter == 0) return false;
    return !hasFactor || ParseDecimal(factor, options.limitChangeFactor);
}

// Adds one "CODE=RET:MESSAGE" to `answers`, split at the first "=" and the first ":" after it,
// replacing an earlier answer for CODE; false for an empty CODE, a RET that is not a whole
// number of a long ("-" allowed, no blanks), or a MESSAGE that is not UTF-8.
bool ParseAnswer(const std::string& text, std::map<std::string, promosim::CannedAnswer>& answers) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    const size_t colon = text.find(':', eq + 1);
    if (colon == std::string::npos) return false;
    promosim::CannedAnswer answer;
    const char* retEnd = text.data() + colon;
    const auto [end, error] = std::from_chars(text.data() + eq + 1, retEnd, answer.ret);
    if (error != std::errc() || end != retEnd) return false;
    answer.message = text.substr(colon + 1);
    if (!promosim::IsUtf8(answer.message)) return false;
    answers[text.substr(0, eq)] = answer;
    return true;
}

// Adds the answers of the file at `path`, one "CODE=RET:MESSAGE" a line (a line may end in CR
// LF; a UTF-8 byte order mark before the first is skipped), leaving out empty lines and lines
// starting with "#". False with `error` telling why when the file cannot be read or a line does
// not parse.
bool LoadAnswers(const std::string& path, std::map<std::string, promosim::CannedAnswer>& answers,
                 std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (!ParseAnswer(line, answers)) {
            error = path + ":" + std::to_string(number) + ": not CODE=RET:MESSAGE: " + line;
            return false;
        }
    }
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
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
    } else if (mode == "handled-close") {
        fault.handleThenClose = true;
    } else if (mode == "endless") {
        fault.endlessBody = true;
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
            AddCodes(value, options.validCodes);
        } else if (arg == "--min-interval") {
            ok = ParseInt(value, options.minIntervalMs);
        } else if (arg == "--too-frequent-every") {
            ok = ParseInt(value, options.tooFrequentEvery);
        } else if (arg == "--retry-after") {
            ok = ParseInt(value, options.retryAfterSeconds);
        } else if (arg == "--bucket") {
            ok = ParseBucket(value, options);
        } else if (arg == "--window") {
            ok = ParseWindow(value, options);
        } else if (arg == "--limit-change-after") {
            ok = ParseLimitChange(value, options);
        } else if (arg == "--expire-after") {
            ok = ParseInt(value, options.expireAfterCodes);
        } else if (arg == "--no-answer-once") {
            AddCodes(value, options.noAnswerOnceCodes);
        } else if (arg == "--handled-no-answer-once") {
            AddCodes(value, options.handledNoAnswerOnceCodes);
        } else if (arg == "--redeem-limit") {
            ok = ParseInt(value, options.redeemLimit);
        } else if (arg == "--require-region") {
            ok = !value.empty();
            options.regionUnboundMessage = value;
        } else if (arg == "--answer") {
            ok = ParseAnswer(value, options.cannedAnswers);
        } else if (arg == "--answers") {
            std::string error;
            if (!LoadAnswers(value, options.cannedAnswers, error)) {
                std::cerr << "promo-sim: --answers " << error << "\n" << kUsage;
                return 2;
            }
        } else if (arg == "--host-only-cookie") {
            ok = IsCookieName(value);
            options.hostOnlyCookie = value;
        } else if (arg == "--site-domain") {
            ok = IsDomain(value);
            options.siteDomain = value;
        } else if (arg == "--tls-cert") {
            options.tlsCertificateFile = value;
            ok = !value.empty();
        } else if (arg == "--tls-key") {
            options.tlsKeyFile = value;
            ok = !value.empty();
        } else if (arg == "--https-port") {
            ok = ParseInt(value, options.httpsPort) && options.httpsPort <= 65535;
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

    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        std::cerr << "promo-sim: --tls-cert and --tls-key go together\n" << kUsage;
        return 2;
    }
    const bool tls = !options.tlsCertificateFile.empty();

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
        std::cerr << "promo-sim: cannot listen on 127.0.0.1:" << options.port;
        if (tls) {
            std::cerr << " and 127.0.0.1:" << options.httpsPort << ", or cannot load "
                      << options.tlsCertificateFile << " and " << options.tlsKeyFile;
        }
        std::cerr << "\n";
        return 1;
    }
    if (tls) {
        std::cout << "promo-sim listening on https://" << sim.HttpsHostPort() << ", and on http://"
                  << sim.HostPort() << " answering 301 to https" << std::endl;
    } else {
        std::cout << "promo-sim listening on http://" << sim.HostPort() << std::endl;
    }
    if (!options.siteDomain.empty() && tls) {
        using promosim::SiteRole;
        // As a browser writes the address: no port when it is 443.
        auto origin = [&](SiteRole role) {
            const std::string hostPort = sim.HttpsHostPort(role);
            const bool standard = sim.HttpsPort() == 443;
            return "https://" + (standard ? hostPort.substr(0, hostPort.rfind(':')) : hostPort);
        };
        std::cout << "site: live page " << origin(SiteRole::Live) << ", sign-in "
                  << origin(SiteRole::SignIn) << ", redemption " << origin(SiteRole::Activity)
                  << ", draw " << origin(SiteRole::Draw) << std::endl;
    } else if (!options.siteDomain.empty()) {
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
