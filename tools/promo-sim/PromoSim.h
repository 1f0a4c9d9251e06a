// promo-sim: a simulated promotion service on loopback, for the tests and the demo.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace promosim {

// The eleven codes a fresh service accepts; the tool's code list starts with them.
const std::vector<std::string>& DemoCodes();

// The prizes a draw may give, UTF-8; the answer carries one of them percent-encoded.
const std::vector<std::string>& PrizeNames();

// The g_tk the service expects for `skey` (written apart from the tool's own code).
std::string ExpectedGtk(const std::string& skey);

// The account number (uin) the service gives `user` at every sign-in: "o" and ten digits, from
// the FNV-1a 64-bit hash of the name's bytes modulo 10^10, with leading zeros. Two names share
// one only by a rare collision.
std::string AccountOf(const std::string& user);

struct LoggedRequest {
    int64_t timeMs = 0;  // steady clock, milliseconds since the service started
    std::string scheme;  // "http" or "https": how it came
    std::string method;
    std::string target;  // path and query exactly as received
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string cookies;                                       // the Cookie header, empty when none
    std::string body;

    std::string Header(const std::string& name) const;  // first value, case-insensitive name
    std::string Query(const std::string& key) const;    // decoded query value
};

// A code the service redeemed: for whom, and when (steady clock, milliseconds since the
// service started).
struct Redemption {
    std::string code;
    std::string user;
    std::string account;  // the user's uin, AccountOf(user)
    int64_t timeMs = 0;
};

enum class Endpoint { LivePage, Exchange, Draw, SignIn, BindRegion, All };

// One fault mode for an endpoint; all off by default.
struct Fault {
    int latencyMs = 0;  // answer after this delay
    bool hang = false;  // never answer (until the service stops)
    bool closeWithoutAnswer = false;
    // On a kept connection: act on the request (a code is redeemed, a draw spent), then close
    // without a byte of the answer.
    bool handleThenClose = false;
    int bodyMegabytes = 0;  // answer with a body of this many MB
    // Answer with a body that has no length and never ends: blanks follow the answer until the
    // client closes the connection.
    bool endlessBody = false;
    bool zeroByteInBody = false;  // a JSON answer with a zero byte inside
    bool bareLineFeed = false;    // a JSON answer with a bare line feed inside the message
    bool bigHeaders = false;      // more than 4 KB of headers, Set-Cookie among them
    bool redirect = false;        // 302 to another path on the same host that gives the answer
    int errorStatus = 0;          // this HTTP status, with the normal body
};

// What the redemption endpoint answers for a code of Options::cannedAnswers.
struct CannedAnswer {
    long ret = 0;
    std::string message;  // UTF-8
};

// The hosts of the site mode, each a name of the site's domain.
enum class SiteRole { Live, SignIn, Activity, Draw };

// The name of `role`'s host under `domain`: "www.", "login.", "act." or "draw." before it.
std::string SiteHostName(SiteRole role, const std::string& domain);

struct Options {
    int port = 0;  // 0 picks a free port
    std::vector<std::string> validCodes = DemoCodes();
    // Shortest gap between two redemptions of a session; every signed-in attempt starts it
    // again, a refused one too.
    int minIntervalMs = 500;
    // Empty: one host answers everything. A domain such as "example.com": the service is a
    // site spread over names of that domain and answers by the Host header (SiteHostName):
    // the live page, the sign-in (in a frame of the live page and in a window it opens, each
    // telling the page by postMessage), the redemption and the draw each on a name of their
    // own, the session cookies set for the domain itself, and the bind-region link opening in
    // a new window. Any other name gets 404.
    std::string siteDomain;
    // TLS: PEM files of the server's certificate (its issuers' chain may follow) and of its key.
    // With both, the service is served over https on `httpsPort` (0 picks a free one) with
    // Strict-Transport-Security on every answer and its session cookies Secure, HttpOnly and
    // SameSite=None; `port` then answers every request with 301 to the same target on https
    // and serves nothing else. Both empty: plain HTTP on `port` only.
    std::string tlsCertificateFile;
    std::string tlsKeyFile;
    int httpsPort = 0;

    // Pacing and session faults of the redemption endpoint, for unattended runs.
    // Every Nth signed-in redemption of the service is answered "too frequent" (0: none), as a
    // service does when it throttles; besides minIntervalMs.
    int tooFrequentEvery = 0;
    // Seconds sent as Retry-After with every "too frequent" answer; below 0 sends none.
    int retryAfterSeconds = -1;
    // The limits below refuse as minIntervalMs does, "too frequent", and combine with it: a
    // request is refused when any of them refuses it, and one refused costs the other limits
    // nothing (no token, no place in the window); only minIntervalMs counts every attempt.
    // A token bucket per session: it starts full with bucketBurst tokens (at least 1), gains
    // bucketRate tokens a second up to bucketBurst again, and each redemption takes one whole
    // token; with less than one whole token left it is refused. A bucketRate of 0: no bucket.
    double bucketRate = 0;
    int bucketBurst = 1;
    // A session's redemption is refused when windowCount redemptions of that session were let
    // through in the last windowSeconds (refused ones are not counted). 0: no such limit.
    int windowCount = 0;
    double windowSeconds = 0;
    // Once the service has let limitChangeAfter signed-in redemptions through (of all sessions
    // together), every limit spaces redemptions limitChangeFactor (above 0) times as far apart
    // from then on: minIntervalMs and windowSeconds times it, bucketRate divided by it; the
    // window's count and the bucket's burst stay. Below 1 loosens. 0: the limits never change.
    int limitChangeAfter = 0;
    double limitChangeFactor = 2;
    // A session ends once it has had this many codes answered (redeemed, used or invalid): its
    // next redemption is answered "not signed in". 0: sessions never end by themselves.
    int expireAfterCodes = 0;
    // Codes whose first redemption request gets no answer at all: the connection stays silent
    // until the client gives up (a closed connection would not do: a client that reuses
    // connections, as libcurl does, sends the request again by itself on a fresh one).
    std::vector<std::string> noAnswerOnceCodes;
    // Codes whose first redemption request is acted on (the code redeemed or refused, the
    // chance added) and then left unanswered as above: the client never learns what came of
    // it. A code in both lists gets the silent request first, then this one.
    std::vector<std::string> handledNoAnswerOnceCodes;
    // Codes an account (a user name, whatever its sessions) may redeem; once that many were
    // redeemed, each further signed-in redemption that is not "too frequent" gets ret 105 "limit
    // reached", counted as answered for expireAfterCodes. 0: no limit.
    int redeemLimit = 0;
    // Not empty: an account (a user name, whatever its sessions) must bind its game region
    // through the live page's bind-region link first; until then each signed-in redemption that
    // is not "too frequent" gets ret 106 with this message (such as "请先绑定大区"), and the code
    // is not looked at.
    std::string regionUnboundMessage;
    // Codes with an answer of their own: it takes the place of the service's verdict on the code
    // (valid or not), so a signed-in redemption that is not "too frequent", not refused for an
    // unbound region nor at the account's limit gets this ret and message, as JSON of the same
    // shape as every other answer. Ret 0 redeems the code as a valid one is (listed among
    // Redemptions(), a draw chance added, counted for redeemLimit), after which the code is
    // used like any other; any other ret redeems nothing, every time. The codes need not be
    // among validCodes; each answer counts as answered for expireAfterCodes.
    std::map<std::string, CannedAnswer> cannedAnswers;
    // A cookie name (letters, digits, "_" and "-"); empty: none. The live page of a signed-in
    // session sets a cookie of this name to the session's uin without a Domain attribute, so
    // only the live page's host gets it back, and the sign-out expires it with
    // "NAME=; Path=/; Max-Age=0", again without Domain.
    std::string hostOnlyCookie;
};

class PromoSim {
public:
    PromoSim();
    ~PromoSim();  // stops the service
    PromoSim(const PromoSim&) = delete;
    PromoSim& operator=(const PromoSim&) = delete;

    // Listens on 127.0.0.1 only, on threads of its own (needs a QCoreApplication). False when
    // a port cannot be bound, or the certificate or key cannot be loaded, or only one of the
    // two is given.
    bool Start(const Options& options = {});
    void Stop();

    int Port() const;              // the plain port
    int HttpsPort() const;         // 0 without TLS
    std::string HostPort() const;  // "127.0.0.1:PORT"
    // "NAME:PORT" of `role`'s host: the site's name for it in the site mode, else HostPort().
    std::string HostPort(SiteRole role) const;
    // The same with the https port: "127.0.0.1:HTTPSPORT", "NAME:HTTPSPORT"; empty without TLS.
    std::string HttpsHostPort() const;
    std::string HttpsHostPort(SiteRole role) const;

    std::vector<LoggedRequest> Log() const;
    void ClearLog();
    // Every redemption the service made, in order; GET /__sim/redeemed gives the same as JSON.
    // The log cannot tell: it holds the requests, not what came of them.
    std::vector<Redemption> Redemptions() const;
    // How many "too frequent" answers (ret 102) the service gave since Start(), whatever limit
    // refused.
    int TooFrequentAnswers() const;

    // Replaces the endpoint's fault; a field set for All applies to every endpoint too.
    // Faults apply to the endpoint's own answers and to the answer after a redirect.
    // A hang, a drop or a delay that Stop() cuts short leaves the service's state unchanged.
    // A redirected POST gets 307 (method and form kept), a GET gets 302.
    void SetFault(Endpoint endpoint, const Fault& fault);
    void ClearFaults();

    // Serves `html` (UTF-8) at `path`, for pages a test needs besides the live page.
    void AddPage(const std::string& path, const std::string& html);

    // Signs in without the browser; returns the session's skey.
    std::string CreateSession(const std::string& user);
    int DrawChances(const std::string& skey) const;  // -1 for no such session
    void SetDrawChances(const std::string& skey, int chances);
    bool RegionBound(const std::string& skey) const;
    // Ends every session, as GET /__sim/expire does.
    void ExpireSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace promosim
