// promo-sim: a simulated promotion service on loopback, for the tests and the demo.
#include "promo-sim/PromoSim.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include "promo-sim/SimPages.h"
#include "promo-sim/SimServer.h"
#include "promo-sim/SimText.h"

namespace promosim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kExchangePath[] = "/cf/a20140424cfplive/exchange.php";
constexpr char kDrawPath[] = "/ams/ame/ame.php";
constexpr char kLogPath[] = "/__sim/log";
constexpr char kRedirectedPath[] = "/__sim/redirected";
constexpr char kExpirePath[] = "/__sim/expire";
constexpr char kRedeemedPath[] = "/__sim/redeemed";

// Messages of the redemption endpoint, one per outcome.
constexpr char kMsgBadRandom[] = "参数错误，请刷新页面后重试";
// The draw endpoint gives this message too, with the same ret of 101.
constexpr char kMsgNotSignedIn[] = "您还没有登录，请先登录";
constexpr char kMsgTooFrequent[] = "您的操作过于频繁，请稍后再试";
constexpr char kMsgCodeUsed[] = "该幸运码已经被使用过了";
constexpr char kMsgCodeInvalid[] = "幸运码无效，请核对后再输入";
constexpr char kMsgRedeemed[] = "兑换成功，您获得了一次抽奖机会";
constexpr char kMsgLimitReached[] = "今日兑换次数已用完";

// Messages of the draw endpoint.
constexpr char kMsgDrawWon[] = "恭喜您获得了奖品";
constexpr char kMsgNoChances[] = "对不起，您没有抽奖机会或者抽奖机会已经用完！";
constexpr char kMsgBadToken[] = "非法请求，请刷新页面后重试";
constexpr char kMsgBadForm[] = "请求参数不完整，请刷新页面后重试";

// What a sign-in frame or window posts to the live page once the session cookies are set.
constexpr char kSignedInMessage[] = "signed-in";

constexpr char kMsgWrongPassword[] = "密码错误，请重新输入";
constexpr char kMsgEmptyLogin[] = "请输入帐号和密码";

// The draw form's fields in order, with their fixed values; g_tk is checked apart.
const std::vector<std::pair<std::string, std::string>>& DrawFields() {
    // DrawLocked compares the posted form with this list position by position, so the order and
    // the number of entries are part of the check.
    static const std::vector<std::pair<std::string, std::string>> fields = {
        {"gameId", ""},
        {"sArea", ""},
        {"iSex", ""},
        {"sRoleId", ""},
        {"iGender", ""},
        {"sServiceType", "cf"},
        {"objCustomMsg", ""},
        {"areaname", ""},
        {"roleid", ""},
        {"rolelevel", ""},
        {"rolename", ""},
        {"areaid", ""},
        {"iActivityId", "8341"},
        {"iFlowId", "68238"},
        {"g_tk", ""},
        {"sServiceDepartment", "x1m1"}};
    return fields;
}

// Unlike the form fields, these may come in any order and among other parameters, but each must be
// there exactly once.
const std::vector<std::pair<std::string, std::string>>& DrawQuery() {
    static const std::vector<std::pair<std::string, std::string>> query = {
        {"ameVersion", "0.3"},
        {"sServiceType", "cf"},
        {"iActivityId", "8341"},
        {"sServiceDepartment", "x1m1"}};
    return query;
}

struct Session {
    std::string user;
    std::string uin;
    int codesAnswered = 0;
    bool regionBound = false;
    std::optional<Clock::time_point> lastRedemption;  // every signed-in attempt
    // The bucket held bucketTokens at bucketFilled; before the first redemption it is full.
    double bucketTokens = 0;
    std::optional<Clock::time_point> bucketFilled;
    std::deque<Clock::time_point> letThrough;  // the latest redemptions not refused, oldest first
};

// Brings the bucket of `session` up to `now` at `rate` tokens a second, to `burst` at most.
void FillBucket(Session& session, double rate, int burst, Clock::time_point now) {
    if (!session.bucketFilled) {
        session.bucketTokens = burst;
    } else {
        const std::chrono::duration<double> elapsed = now - *session.bucketFilled;
        session.bucketTokens =
            std::min<double>(burst, session.bucketTokens + elapsed.count() * rate);
    }
    session.bucketFilled = now;
}

// One answer before the faults shape it. For JSON, msgBegin and msgEnd frame the message
// value (inside its quotes).
struct Answer {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool json = false;
    size_t msgBegin = 0;
    size_t msgEnd = 0;
};

Answer JsonAnswer(long ret, const std::string& message, const std::string& extra = {}) {
    Answer answer;
    answer.json = true;
    answer.contentType = "application/json; charset=utf-8";
    answer.body = "{\"ret\":" + std::to_string(ret) + ",\"msg\":\"";
    answer.msgBegin = answer.body.size();
    answer.body += JsonEscapeLowerU(message);
    answer.msgEnd = answer.body.size();
    answer.body += "\"" + extra + "}";
    return answer;
}

Answer HtmlAnswer(std::string html, int status = 200) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(html);
    return answer;
}

// The location is escaped for the link in the body only; the Location header gets it as it is, so
// the caller must pass text already fit for a header.
Answer RedirectAnswer(const std::string& location, int status = 302) {
    Answer answer = HtmlAnswer(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>"
        "<body><a href=\"" +
            HtmlEscape(location) + "\">继续</a></body></html>\n",
        status);
    answer.headers.emplace_back("Location", location);
    return answer;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Gives nothing for added pages, the redirected path and unknown paths; FaultLocked then applies
// no fault, not even one set for Endpoint::All.
std::optional<Endpoint> EndpointOf(const std::string& path) {
    if (path == kLivePagePath) return Endpoint::LivePage;
    if (path == kExchangePath) return Endpoint::Exchange;
    if (path == kDrawPath) return Endpoint::Draw;
    if (path == kSignInPath || path == kSignOutPath || path == kSignInFramePath ||
        path == kSignInWindowPath)
        return Endpoint::SignIn;
    if (path == kBindPath) return Endpoint::BindRegion;
    return std::nullopt;
}

// The host that serves `path` in the site mode.
SiteRole RoleOfPath(const std::string& path) {
    if (path == kExchangePath) return SiteRole::Activity;
    if (path == kDrawPath) return SiteRole::Draw;
    if (path == kSignInPath || path == kSignInFramePath || path == kSignInWindowPath)
        return SiteRole::SignIn;
    // Sign-out and region binding belong here as well as the live page. The host-only cookie is
    // set by the live host, and a browser lets no other host delete it.
    return SiteRole::Live;
}

// The name in a Host header, lower-cased, without its port.
std::string HostName(const std::string& hostHeader) {
    // Without a colon, find gives npos and substr takes the whole text. "ACT.test:8080" becomes
    // "act.test", the form SiteHostName's result is compared with when the domain is in lower
    // case.
    std::string name = hostHeader.substr(0, hostHeader.find(':'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Cuts at the first "?" only: "/a?b=1?c" gives "/a" and "b=1?c". A target without a query gives an
// empty second part.
std::pair<std::string, std::string> SplitTarget(const std::string& target) {
    const size_t q = target.find('?');
    if (q == std::string::npos) return {target, {}};
    return {target.substr(0, q), target.substr(q + 1)};
}

// Headers are written as an array of pairs, not as an object, so that repeated names and their
// order survive. An empty log still gives a valid empty array. The caller holds the lock while the
// log is read.
std::string LogJson(const std::vector<LoggedRequest>& log) {
    std::string json = "[";
    for (size_t i = 0; i < log.size(); ++i) {
        const LoggedRequest& r = log[i];
        if (i > 0) json += ",";
        json += "\n{\"timeMs\":" + std::to_string(r.timeMs) + ",\"scheme\":\"" +
                JsonEscapeBytes(r.scheme) + "\",\"method\":\"" + JsonEscapeBytes(r.method) +
                "\",\"target\":\"" + JsonEscapeBytes(r.target) + "\",\"path\":\"" +
                JsonEscapeBytes(r.path) + "\",\"headers\":[";
        for (size_t h = 0; h < r.headers.size(); ++h) {
            if (h > 0) json += ",";
            json += "[\"" + JsonEscapeBytes(r.headers[h].first) + "\",\"" +
                    JsonEscapeBytes(r.headers[h].second) + "\"]";
        }
        json += "],\"cookies\":\"" + JsonEscapeBytes(r.cookies) + "\",\"body\":\"" +
                JsonEscapeBytes(r.body) + "\"}";
    }
    json += "\n]\n";
    return json;
}

std::string RedemptionsJson(const std::vector<Redemption>& redemptions) {
    std::string json = "[";
    for (size_t i = 0; i < redemptions.size(); ++i) {
        const Redemption& r = redemptions[i];
        if (i > 0) json += ",";
        json += "\n{\"code\":\"" + JsonEscapeBytes(r.code) + "\",\"user\":\"" +
                JsonEscapeBytes(r.user) + "\",\"account\":\"" + JsonEscapeBytes(r.account) +
                "\",\"timeMs\":" + std::to_string(r.timeMs) + "}";
    }
    json += "\n]\n";
    return json;
}

// A name fit to go into a Location line: letters, digits, "-" and ".", nothing else.
bool IsPlainHostName(const std::string& name) {
    // The empty check matters because all_of is true for an empty range, and a request without a
    // Host header ends up here with an empty name.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.';
    });
}

// "scheme://name" with ":port" unless it is the scheme's default, as a browser writes an origin.
std::string Origin(const std::string& scheme, const std::string& name, int port) {
    // The default goes with the scheme: https on 443 and http on 80 drop the port, while http on
    // 443 keeps ":443".
    const bool defaultPort = (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
    return scheme + "://" + name + (defaultPort ? std::string() : ":" + std::to_string(port));
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    // The size check must come first: this form of std::equal reads as many characters from b as a
    // has. The lambda takes unsigned char because tolower is undefined for negative values.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

std::string SiteHostName(SiteRole role, const std::string& domain) {
    switch (role) {
        case SiteRole::Live:
            return "www." + domain;
        case SiteRole::SignIn:
            return "login." + domain;
        case SiteRole::Activity:
            return "act." + domain;
        case SiteRole::Draw:
            return "draw." + domain;
    }
    // Reached only by a value that has no case above.
    return domain;
}

// Derives a stable account number from the name with a 64-bit FNV-1a hash, so the same user gets
// the same uin in each session and each run. Two names could share a number, which is why the
// chances and limits are keyed by the name.
std::string AccountOf(const std::string& user) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : user) {
        // Without the cast, bytes above 127 would be sign-extended where char is signed, and the
        // result would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    // Needs 12 bytes: the "o", ten digits and the terminator. The remainder by 10^10 keeps the
    // number within ten digits, and shorter ones are padded with zeros.
    char uin[16];
    std::snprintf(uin, sizeof(uin), "o%010llu",
                  static_cast<unsigned long long>(hash % 10000000000ULL));
    return uin;
}

const std::vector<std::string>& DemoCodes() {
    static const std::vector<std::string> codes = {"A7K2QX", "B3M9TZ", "C8P4WN", "D2R6YH",
                                                   "E5T1VL", "F9W3KC", "G4X8MP", "H6Z2RB",
                                                   "J1C7SD", "K3F5GU", "L8H4JE"};
    return codes;
}

// DrawLocked picks evenly from whatever this list holds, using size() - 1 as the top index, so the
// list must not become empty.
const std::vector<std::string>& PrizeNames() {
    static const std::vector<std::string> names = {"幸运徽章",   "金币礼包", "经验加成卡（3天）",
                                                   "限定头像框", "点券礼包", "纪念勋章",
                                                   "神秘宝箱"};
    return names;
}

// Returns the first match, ignoring case as HTTP header names require. A missing header and an
// empty one both give an empty string.
std::string LoggedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) return value;
    }
    return {};
}

// Reads the target as it was received. After a redirect fault that is the redirected path's own
// query, with the original request still encoded inside "to".
std::string LoggedRequest::Query(const std::string& key) const {
    return FirstValue(DecodedPairs(SplitTarget(target).second), key);
}

struct PromoSim::Impl {
    // Mutable so that const getters such as Port() and Log() can lock it.
    mutable std::mutex mutex;

    Options options;
    std::set<std::string> validCodes;
    std::set<std::string> usedCodes;
    std::map<std::string, Session> sessions;
    std::vector<LoggedRequest> log;
    std::vector<Redemption> redemptions;
    std::map<Endpoint, Fault> faults;
    std::map<std::string, std::string> pages;
    std::set<std::string> noAnswerOnce;         // codes whose next request still gets no answer
    std::set<std::string> handledNoAnswerOnce;  // the same, acted on before the silence
    std::map<std::string, int> redeemedByUser;  // codes redeemed per account, for redeemLimit
    std::set<std::string> regionBoundUsers;     // accounts that bound their region
    // Draw chances are the account's: a chance won before a session ended is there after the
    // next sign-in.
    std::map<std::string, int> chancesByUser;
    long long signedInRedemptions = 0;
    long long letThroughRedemptions = 0;  // signed-in ones not refused as too frequent
    int tooFrequentAnswers = 0;
    std::mt19937 random{std::random_device{}()};
    // The zero point of the log's timeMs; Start sets it anew.
    Clock::time_point started = Clock::now();

    // Also tells whether the simulator runs: Start refuses while this is set, and Stop empties it.
    std::unique_ptr<SimServer> server;       // the plain port
    std::unique_ptr<SimServer> httpsServer;  // with TLS only
    int port = 0;
    int httpsPort = 0;

    // All of these run with `mutex` held.
    std::string NewSessionLocked(const std::string& user);
    Session* SessionLocked(const std::string& cookieHeader);
    Fault FaultLocked(std::optional<Endpoint> endpoint) const;
    // How many times as far apart the limits space redemptions now: 1, or the factor once the
    // limits changed.
    double SpacingLocked() const;
    bool TlsLocked() const { return !options.tlsCertificateFile.empty(); }
    std::string HostNameLocked(SiteRole role) const;
    std::string OriginLocked(SiteRole role) const;
    // The attributes of the session cookies, after their value; `forDomain` false leaves the
    // Domain attribute out, so the cookie is the answering host's alone.
    std::string CookieScopeLocked(bool forDomain = true) const;
    Answer RouteLocked(const std::string& host, const std::string& method, const std::string& path,
                       const std::string& query, const std::string& cookieHeader,
                       const std::string& body);
    Answer SignInLocked(const std::string& method, const std::string& body);
    Answer ExchangeLocked(const Pairs& query, const std::string& cookieHeader);
    Answer DrawLocked(const std::string& query, const std::string& cookieHeader,
                      const std::string& body);

    SimPlan Handle(const SimRequest& request);
    SimPlan HandleUpgrade(const SimRequest& request);
    SimReply Reply(const LoggedRequest& entry, const std::string& routedPath,
                   const std::string& query, bool redirected, const Fault& fault);
    LoggedRequest MakeEntry(const SimRequest& request) const;
};

std::string PromoSim::Impl::NewSessionLocked(const std::string& user) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The bounds are inclusive. sizeof counts the 62 characters and the terminator, 63 in all, so
    // the last usable index is 61, the "9".
    std::uniform_int_distribution<size_t> letter(0, sizeof(kAlphabet) - 2);
    std::string skey;
    // Draws again if the key is taken: emplace would keep the existing session, and the new user
    // would be handed someone else's key.
    do {
        skey = "@";
        for (int i = 0; i < 9; ++i) skey += kAlphabet[letter(random)];
    } while (sessions.count(skey) != 0);
    Session session;
    session.user = user;
    session.uin = AccountOf(user);
    sessions.emplace(skey, std::move(session));
    return skey;
}

// The pointer refers into the map: it holds while other sessions come and go, but not after this
// one is erased. Null means that no current session has the cookie's key.
Session* PromoSim::Impl::SessionLocked(const std::string& cookieHeader) {
    const auto it = sessions.find(CookieValue(cookieHeader, "skey"));
    return it == sessions.end() ? nullptr : &it->second;
}

Fault PromoSim::Impl::FaultLocked(std::optional<Endpoint> endpoint) const {
    if (!endpoint) return {};
    auto get = [this](Endpoint e) {
        const auto it = faults.find(e);
        return it == faults.end() ? Fault{} : it->second;
    };
    const Fault own = get(*endpoint);
    const Fault all = get(Endpoint::All);
    Fault f;
    f.latencyMs = own.latencyMs != 0 ? own.latencyMs : all.latencyMs;
    f.hang = own.hang || all.hang;
    f.closeWithoutAnswer = own.closeWithoutAnswer || all.closeWithoutAnswer;
    f.handleThenClose = own.handleThenClose || all.handleThenClose;
    f.bodyMegabytes = own.bodyMegabytes != 0 ? own.bodyMegabytes : all.bodyMegabytes;
    f.endlessBody = own.endlessBody || all.endlessBody;
    f.zeroByteInBody = own.zeroByteInBody || all.zeroByteInBody;
    f.bareLineFeed = own.bareLineFeed || all.bareLineFeed;
    f.bigHeaders = own.bigHeaders || all.bigHeaders;
    f.redirect = own.redirect || all.redirect;
    f.errorStatus = own.errorStatus != 0 ? own.errorStatus : all.errorStatus;
    return f;
}

double PromoSim::Impl::SpacingLocked() const {
    const bool changed =
        options.limitChangeAfter > 0 && letThroughRedemptions >= options.limitChangeAfter;
    return changed ? options.limitChangeFactor : 1.0;
}

Answer PromoSim::Impl::ExchangeLocked(const Pairs& query, const std::string& cookieHeader) {
    if (!IsFractionText(FirstValue(query, "t"))) return JsonAnswer(-1, kMsgBadRandom);
    Session* session = SessionLocked(cookieHeader);
    if (!session) return JsonAnswer(101, kMsgNotSignedIn);

    // Every signed-in attempt counts, the refused ones too: a client that keeps asking too
    // fast keeps being refused until it slows down.
    const Clock::time_point now = Clock::now();
    const double spacing = SpacingLocked();
    const bool tooSoon = session->lastRedemption &&
                         now - *session->lastRedemption < std::chrono::duration<double, std::milli>(
                                                              options.minIntervalMs * spacing);
    session->lastRedemption = now;
    ++signedInRedemptions;
    const bool throttled =
        options.tooFrequentEvery > 0 && signedInRedemptions % options.tooFrequentEvery == 0;
    // The bucket and the window are only looked at here and charged once every limit let the
    // request through: a request one refuses costs the other nothing. Filling the bucket up to
    // now changes nothing it would not hold anyway.
    const bool bucket = options.bucketRate > 0;
    if (bucket) FillBucket(*session, options.bucketRate / spacing, options.bucketBurst, now);
    const bool bucketEmpty = bucket && session->bucketTokens < 1;
    const bool window = options.windowCount > 0;
    const std::deque<Clock::time_point>& recent = session->letThrough;
    const size_t count = window ? size_t(options.windowCount) : 0;
    // The window is full when the count-th latest request let through is still inside it.
    const bool windowFull = window && recent.size() >= count &&
                            now - recent[recent.size() - count] <
                                std::chrono::duration<double>(options.windowSeconds * spacing);
    if (tooSoon || throttled || bucketEmpty || windowFull) {
        ++tooFrequentAnswers;
        Answer answer = JsonAnswer(102, kMsgTooFrequent);
        if (options.retryAfterSeconds >= 0)
            answer.headers.emplace_back("Retry-After", std::to_string(options.retryAfterSeconds));
        return answer;
    }
    if (bucket) session->bucketTokens -= 1;
    if (window) {
        session->letThrough.push_back(now);
        while (session->letThrough.size() > count) session->letThrough.pop_front();
    }
    ++letThroughRedemptions;
    if (bucket && options.limitChangeAfter > 0 &&
        letThroughRedemptions == options.limitChangeAfter) {
        // The tokens of every bucket up to now came at the rate before the change.
        for (auto& [key, other] : sessions) {
            if (other.bucketFilled) FillBucket(other, options.bucketRate, options.bucketBurst, now);
        }
    }

    if (!options.regionUnboundMessage.empty() && regionBoundUsers.count(session->user) == 0)
        return JsonAnswer(106, options.regionUnboundMessage);

    // The answer is given; a session at its limit is gone for the next request.
    const std::string skey = CookieValue(cookieHeader, "skey");
    ++session->codesAnswered;
    const bool expires =
        options.expireAfterCodes > 0 && session->codesAnswered >= options.expireAfterCodes;
    const std::string code = FirstValue(query, "sKey");
    // The limit is the account's: it answers before the code is looked at, a used or unknown
    // one too.
    int& redeemed = redeemedByUser[session->user];
    // A canned answer stands in for the verdict on the code alone; with ret 0 the code is
    // redeemed as a valid one is, and used from then on.
    const auto canned = options.cannedAnswers.find(code);
    const bool isCanned = canned != options.cannedAnswers.end();
    Answer answer;
    if (options.redeemLimit > 0 && redeemed >= options.redeemLimit) {
        answer = JsonAnswer(105, kMsgLimitReached);
    } else if (usedCodes.count(code) != 0) {
        answer = JsonAnswer(103, kMsgCodeUsed);
    } else if (isCanned && canned->second.ret != 0) {
        answer = JsonAnswer(canned->second.ret, canned->second.message);
    } else if (!isCanned && validCodes.count(code) == 0) {
        answer = JsonAnswer(104, kMsgCodeInvalid);
    } else {
        usedCodes.insert(code);
        redemptions.push_back(
            {code, session->user, session->uin,
             std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count()});
        ++chancesByUser[session->user];
        ++redeemed;
        answer = JsonAnswer(0, isCanned ? canned->second.message : kMsgRedeemed);
    }
    if (expires) sessions.erase(skey);
    return answer;
}

Answer PromoSim::Impl::DrawLocked(const std::string& query, const std::string& cookieHeader,
                                  const std::string& body) {
    const Pairs queryParams = DecodedPairs(query);
    bool formOk = true;
    for (const auto& [key, value] : DrawQuery()) {
        // Exactly one is required, since FirstValue would not notice a second, differing value.
        // The capture is written as `&key = key` because a C++17 lambda can't capture a structured
        // binding directly.
        const auto named =
            std::count_if(queryParams.begin(), queryParams.end(),
                          [&key = key](const auto& pair) { return pair.first == key; });
        if (named != 1 || FirstValue(queryParams, key) != value) formOk = false;
    }
    const auto fields = SplitPairs(body);
    std::string gtk;
    // Guards the loop below, which indexes DrawFields() with the position in the posted form.
    if (fields.size() != DrawFields().size()) formOk = false;
    for (size_t i = 0; formOk && i < fields.size(); ++i) {
        const auto& [name, value] = DrawFields()[i];
        if (fields[i].first != name) {
            formOk = false;
        } else if (name == "g_tk") {
            // Here g_tk only has to be a non-empty run of digits; its value is compared after the
            // session is known.
            gtk = fields[i].second;
            formOk = !gtk.empty() && std::all_of(gtk.begin(), gtk.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
        } else if (fields[i].second != value) {
            formOk = false;
        }
    }
    // A malformed request gets 202 whether or not the client is signed in, so 101 from this
    // endpoint means the form was in order.
    if (!formOk) return JsonAnswer(202, kMsgBadForm);

    const std::string skey = CookieValue(cookieHeader, "skey");
    Session* session = SessionLocked(cookieHeader);
    if (!session) return JsonAnswer(101, kMsgNotSignedIn);
    // The token belongs to the session key: one computed from an earlier skey stops matching after
    // a new sign-in.
    if (gtk != ExpectedGtk(skey)) return JsonAnswer(201, kMsgBadToken);
    int& chances = chancesByUser[session->user];
    if (chances <= 0) return JsonAnswer(600, kMsgNoChances);

    // Spent only once form, session, token and chances have passed; a refused draw costs nothing.
    --chances;
    std::uniform_int_distribution<size_t> pick(0, PrizeNames().size() - 1);
    const std::string prize = PrizeNames()[pick(random)];
    return JsonAnswer(0, kMsgDrawWon,
                      ",\"modRet\":{\"iPackageNum\":\"1\",\"sPackageName\":\"" +
                          PercentEncodeUpper(prize) + "\"}");
}

// Without a site domain every role shares the loopback address, and the paths alone tell the
// endpoints apart.
std::string PromoSim::Impl::HostNameLocked(SiteRole role) const {
    return options.siteDomain.empty() ? "127.0.0.1" : SiteHostName(role, options.siteDomain);
}

std::string PromoSim::Impl::OriginLocked(SiteRole role) const {
    return TlsLocked() ? Origin("https", HostNameLocked(role), httpsPort)
                       : Origin("http", HostNameLocked(role), port);
}

// The result starts with "; " so that it can follow the cookie's value directly; sign-out adds
// Max-Age=0 behind it.
std::string PromoSim::Impl::CookieScopeLocked(bool forDomain) const {
    // The site's session cookies belong to the whole domain, so every host of it gets them.
    std::string scope = options.siteDomain.empty() || !forDomain
                            ? "; Path=/"
                            : "; Domain=" + options.siteDomain + "; Path=/";
    // As real sites set them: never sent over plain http, out of the page's scripts' reach.
    if (TlsLocked()) scope += "; Secure; HttpOnly; SameSite=None";
    return scope;
}

Answer PromoSim::Impl::SignInLocked(const std::string& method, const std::string& body) {
    const bool site = !options.siteDomain.empty();
    const std::string livePage =
        site ? OriginLocked(SiteRole::Live) + kLivePagePath : std::string(kLivePagePath);
    // Only a POST signs in; other methods are sent to the live page without touching any session.
    if (method != "POST") return RedirectAnswer(livePage);
    const Pairs form = DecodedPairs(body);
    const std::string user = FirstValue(form, "username");
    const std::string password = FirstValue(form, "password");
    const bool inWindow = FirstValue(form, "mode") == "window";
    const bool empty = user.empty() || password.empty();
    // Any user name is accepted, with any non-empty password except "wrong", which stands for the
    // failing case.
    const bool wrong = !empty && password == "wrong";
    if (empty || wrong) {
        // The single host's form is on the live page, which shows why; the site's is on a page
        // of the sign-in host.
        if (!site) return RedirectAnswer(livePage + (empty ? "?err=empty" : "?err=password"));
        SignInPageState page;
        page.inWindow = inWindow;
        page.error = empty ? kMsgEmptyLogin : kMsgWrongPassword;
        return HtmlAnswer(SignInPageHtml(page));
    }
    // Each sign-in opens a new session and leaves the user's earlier ones in place. On the single
    // host the browser goes back to the live page; in the site mode the answer is a page that is
    // given the live origin and the message to post there.
    const std::string skey = NewSessionLocked(user);
    const std::string scope = CookieScopeLocked();
    Answer answer =
        site
            ? HtmlAnswer(SignedInPageHtml(inWindow, OriginLocked(SiteRole::Live), kSignedInMessage))
            : RedirectAnswer(livePage);
    // skey first, so that the browser sends it before uin.
    answer.headers.emplace_back("Set-Cookie", "skey=" + skey + scope);
    // The entry exists, as NewSessionLocked has just added it, so operator[] creates nothing here.
    answer.headers.emplace_back("Set-Cookie", "uin=" + sessions[skey].uin + scope);
    return answer;
}

Answer PromoSim::Impl::RouteLocked(const std::string& host, const std::string& method,
                                   const std::string& path, const std::string& query,
                                   const std::string& cookieHeader, const std::string& body) {
    const bool site = !options.siteDomain.empty();
    if (site && host != SiteHostName(RoleOfPath(path), options.siteDomain))
        return HtmlAnswer(NotFoundHtml(), 404);

    if (method == "GET" || method == "HEAD") {
        const auto page = pages.find(path);
        if (page != pages.end()) return HtmlAnswer(page->second);
    }
    if (path == kExchangePath) return ExchangeLocked(DecodedPairs(query), cookieHeader);
    if (path == kDrawPath) return DrawLocked(query, cookieHeader, body);

    if (path == kLivePagePath) {
        LivePageState state;
        if (site) {
            state.signInOrigin = OriginLocked(SiteRole::SignIn);
            state.signedInMessage = kSignedInMessage;
        }
        const Session* session = SessionLocked(cookieHeader);
        if (session) {
            state.signedIn = true;
            state.user = session->user;
            state.drawChances = chancesByUser[session->user];
            state.regionBound = session->regionBound;
        } else {
            const std::string error = FirstValue(DecodedPairs(query), "err");
            if (error == "password") state.loginError = kMsgWrongPassword;
            if (error == "empty") state.loginError = kMsgEmptyLogin;
        }
        Answer answer = HtmlAnswer(LivePageHtml(state));
        if (session && !options.hostOnlyCookie.empty()) {
            answer.headers.emplace_back("Set-Cookie", options.hostOnlyCookie + "=" + session->uin +
                                                          CookieScopeLocked(false));
        }
        return answer;
    }
    if (site && (path == kSignInFramePath || path == kSignInWindowPath)) {
        SignInPageState page;
        page.inWindow = path == kSignInWindowPath;
        return HtmlAnswer(SignInPageHtml(page));
    }
    if (path == kSignInPath) return SignInLocked(method, body);
    if (path == kSignOutPath) {
        sessions.erase(CookieValue(cookieHeader, "skey"));
        Answer answer = RedirectAnswer(kLivePagePath);
        const std::string scope = CookieScopeLocked() + "; Max-Age=0";
        answer.headers.emplace_back("Set-Cookie", "skey=" + scope);
        answer.headers.emplace_back("Set-Cookie", "uin=" + scope);
        // Without Domain, as the live page set it: a deletion names the cookie it deletes.
        if (!options.hostOnlyCookie.empty()) {
            answer.headers.emplace_back("Set-Cookie", options.hostOnlyCookie + "=" +
                                                          CookieScopeLocked(false) + "; Max-Age=0");
        }
        return answer;
    }
    if (path == kBindPath) {
        Session* session = SessionLocked(cookieHeader);
        if (session) {
            session->regionBound = true;
            regionBoundUsers.insert(session->user);
        }
        return HtmlAnswer(
            BindPageHtml(session != nullptr, session ? session->user : std::string()));
    }
    return HtmlAnswer(NotFoundHtml(), 404);
}

LoggedRequest PromoSim::Impl::MakeEntry(const SimRequest& request) const {
    LoggedRequest entry;
    entry.timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    entry.scheme = request.scheme;
    entry.method = request.method;
    entry.target = request.target;
    entry.path = request.path;
    entry.headers = request.headers;
    // A client may send several Cookie headers. They are joined as one would hold them: "a=1" and
    // "b=2" become "a=1; b=2", so the session lookup needs to read one string only.
    for (const auto& [key, value] : entry.headers) {
        if (!EqualsIgnoreCase(key, "Cookie")) continue;
        if (!entry.cookies.empty()) entry.cookies += "; ";
        entry.cookies += value;
    }
    entry.body = request.body;
    return entry;
}

SimPlan PromoSim::Impl::Handle(const SimRequest& request) {
    SimPlan plan;
    // What the service has seen, for tests: taken under the lock, sent after it.
    const auto jsonPlan = [](std::string json) {
        SimPlan jsonAnswer;
        jsonAnswer.answer = [json = std::move(json)] {
            SimReply reply;
            reply.contentType = "application/json; charset=utf-8";
            reply.body = json;
            return reply;
        };
        return jsonAnswer;
    };
    if (request.path == kLogPath) {
        std::lock_guard lock(mutex);
        return jsonPlan(LogJson(log));
    }
    if (request.path == kRedeemedPath) {
        std::lock_guard lock(mutex);
        return jsonPlan(RedemptionsJson(redemptions));
    }
    if (request.path == kExpirePath) {
        {
            std::lock_guard lock(mutex);
            sessions.clear();
        }
        plan.answer = [] {
            SimReply reply;
            reply.contentType = "text/plain; charset=utf-8";
            reply.body = "expired\n";
            return reply;
        };
        return plan;
    }
    LoggedRequest entry = MakeEntry(request);

    // After a redirect fault the request carries the target it was sent away from in "to"; it
    // answers as that target would.
    std::string target = entry.target;
    const bool redirected = request.path == kRedirectedPath;
    if (redirected) target = FirstValue(DecodedPairs(SplitTarget(entry.target).second), "to");
    auto [path, query] = SplitTarget(target);
    const std::string routedPath = redirected ? PercentDecode(path, false) : request.path;

    std::lock_guard lock(mutex);
    log.push_back(entry);
    const Fault fault = FaultLocked(EndpointOf(routedPath));
    plan.delayMs = fault.latencyMs;
    plan.hang = fault.hang;
    plan.drop = fault.closeWithoutAnswer;
    plan.dropAfterHandling = fault.handleThenClose;
    if (routedPath == kExchangePath && !(noAnswerOnce.empty() && handledNoAnswerOnce.empty())) {
        // Logged like any request, then left unanswered this once (acted on or not).
        const std::string code = FirstValue(DecodedPairs(query), "sKey");
        if (noAnswerOnce.erase(code) != 0) {
            plan.hang = true;
        } else if (handledNoAnswerOnce.erase(code) != 0) {
            plan.hangAfterHandling = true;
        }
    }
    // Made when it is due, so that a delay or a hang that Stop() cuts short changes nothing.
    plan.answer = [this, entry = std::move(entry), routedPath, query = std::move(query), redirected,
                   fault] { return Reply(entry, routedPath, query, redirected, fault); };
    return plan;
}

// Serves the plain port when TLS is on: each request is logged and sent to https with a 301,
// without faults and without reaching an endpoint. For host act.test and https port 8443, "/p?x=1"
// leads to act.test:8443/p?x=1.
SimPlan PromoSim::Impl::HandleUpgrade(const SimRequest& request) {
    LoggedRequest entry = MakeEntry(request);
    std::lock_guard lock(mutex);
    log.push_back(entry);
    std::string name = HostName(entry.Header("Host"));
    // A missing or unusable Host header is replaced by the host that serves the path.
    if (!IsPlainHostName(name)) name = HostNameLocked(RoleOfPath(request.path));
    // A target in another form than a path (absolute, "*") has no place after the origin.
    const std::string target = request.target.front() == '/' ? request.target : "/";
    SimReply reply;
    reply.status = 301;
    reply.headers.emplace_back("Location", Origin("https", name, httpsPort) + target);
    SimPlan plan;
    plan.answer = [reply = std::move(reply)] { return reply; };
    return plan;
}

SimReply PromoSim::Impl::Reply(const LoggedRequest& entry, const std::string& routedPath,
                               const std::string& query, bool redirected, const Fault& fault) {
    Answer answer;
    const bool redirecting = fault.redirect && !redirected;
    {
        std::lock_guard lock(mutex);
        if (redirecting) {
            answer = RedirectAnswer(
                std::string(kRedirectedPath) + "?to=" + PercentEncodeUpper(entry.target),
                entry.method == "POST" ? 307 : 302);
        } else {
            answer = RouteLocked(HostName(entry.Header("Host")), entry.method, routedPath, query,
                                 entry.cookies, entry.body);
        }
    }
    if (!redirecting) {
        if (fault.errorStatus != 0) answer.status = fault.errorStatus;
        if (fault.bareLineFeed && answer.json) {
            const size_t at = std::min(answer.msgBegin + 6, answer.msgEnd);
            answer.body.insert(at, "\n");
            ++answer.msgEnd;
        }
        if (fault.zeroByteInBody) {
            size_t at = answer.body.size() / 2;
            if (answer.json) {
                at = answer.msgEnd + 1;  // after the closing quote of the message
            } else if (const size_t end = answer.body.rfind("</html>"); end != std::string::npos) {
                at = end;
            }
            answer.body.insert(at, 1, '\0');
        }
        if (fault.bigHeaders) {
            // The cookie comes after more than 4 KB of header lines.
            for (int i = 0; i < 80; ++i) {
                char name[16];
                std::snprintf(name, sizeof(name), "Filler-%02d", i);
                answer.headers.emplace_back(name, std::string(60, 'x'));
            }
            answer.headers.emplace_back("Set-Cookie", "big=1; Path=/");
        }
    }

    SimReply reply;
    reply.status = answer.status;
    reply.headers = std::move(answer.headers);
    reply.contentType = answer.contentType;
    reply.body = std::move(answer.body);
    // The normal answer, then blanks up to the size.
    if (fault.bodyMegabytes > 0 && !redirecting)
        reply.paddedSize = size_t(fault.bodyMegabytes) * 1024 * 1024;
    reply.endless = fault.endlessBody && !redirecting;
    return reply;
}

PromoSim::PromoSim() : m_impl(std::make_unique<Impl>()) {}

PromoSim::~PromoSim() {
    Stop();
}

bool PromoSim::Start(const Options& options) {
    if (m_impl->server) return false;
    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) return false;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->options = options;
        m_impl->validCodes = {options.validCodes.begin(), options.validCodes.end()};
        m_impl->usedCodes.clear();
        m_impl->redemptions.clear();
        m_impl->noAnswerOnce = {options.noAnswerOnceCodes.begin(), options.noAnswerOnceCodes.end()};
        m_impl->handledNoAnswerOnce = {options.handledNoAnswerOnceCodes.begin(),
                                       options.handledNoAnswerOnceCodes.end()};
        m_impl->redeemedByUser.clear();
        m_impl->chancesByUser.clear();
        m_impl->signedInRedemptions = 0;
        m_impl->letThroughRedemptions = 0;
        m_impl->tooFrequentAnswers = 0;
        m_impl->log.clear();
        m_impl->started = Clock::now();
    }
    Impl* impl = m_impl.get();
    std::unique_ptr<SimServer> httpsServer;
    SimListen plain;
    plain.port = options.port;
    if (!options.tlsCertificateFile.empty()) {
        httpsServer = std::make_unique<SimServer>(
            [impl](const SimRequest& request) { return impl->Handle(request); });
        SimListen secure;
        secure.port = options.httpsPort;
        secure.certificateFile = options.tlsCertificateFile;
        secure.keyFile = options.tlsKeyFile;
        secure.headers = {{"Strict-Transport-Security", "max-age=31536000"}};
        const int httpsPort = httpsServer->Start(secure);
        if (httpsPort == 0) return false;
        // Set before the plain port opens: its answers name the https port.
        std::lock_guard lock(m_impl->mutex);
        m_impl->httpsPort = httpsPort;
    }
    auto server = std::make_unique<SimServer>(
        [impl, tls = httpsServer != nullptr](const SimRequest& request) {
            return tls ? impl->HandleUpgrade(request) : impl->Handle(request);
        });
    const int port = server->Start(plain);
    std::lock_guard lock(m_impl->mutex);
    if (port == 0) {
        m_impl->httpsPort = 0;
        return false;  // the https server, if any, stops as it goes
    }
    m_impl->port = port;
    m_impl->server = std::move(server);
    m_impl->httpsServer = std::move(httpsServer);
    return true;
}

void PromoSim::Stop() {
    // The servers are moved out under the lock and stopped without it. A second call finds null
    // pointers and only resets the ports, so the destructor can call Stop at any time.
    std::unique_ptr<SimServer> server;
    std::unique_ptr<SimServer> httpsServer;
    {
        std::lock_guard lock(m_impl->mutex);
        server = std::move(m_impl->server);
        httpsServer = std::move(m_impl->httpsServer);
    }
    // Outside the lock: a request being handled meanwhile needs it.
    if (server) server->Stop();
    if (httpsServer) httpsServer->Stop();
    std::lock_guard lock(m_impl->mutex);
    m_impl->port = 0;
    m_impl->httpsPort = 0;
}

int PromoSim::Port() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->port;
}

// Gives the loopback address in the site mode too; the overload with a role gives the name the
// site's host check expects.
std::string PromoSim::HostPort() const {
    return "127.0.0.1:" + std::to_string(Port());
}

std::string PromoSim::HostPort(SiteRole role) const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->HostNameLocked(role) + ":" + std::to_string(m_impl->port);
}

int PromoSim::HttpsPort() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->httpsPort;
}

// Empty when TLS is off or the simulator is stopped, so a caller can tell that there is no https
// port.
std::string PromoSim::HttpsHostPort() const {
    const int port = HttpsPort();
    return port == 0 ? std::string() : "127.0.0.1:" + std::to_string(port);
}

std::string PromoSim::HttpsHostPort(SiteRole role) const {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->httpsPort == 0) return {};
    return m_impl->HostNameLocked(role) + ":" + std::to_string(m_impl->httpsPort);
}

// Returns a copy, which stays as it is while further requests are logged.
std::vector<LoggedRequest> PromoSim::Log() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->log;
}

void PromoSim::ClearLog() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->log.clear();
}

std::vector<Redemption> PromoSim::Redemptions() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->redemptions;
}

int PromoSim::TooFrequentAnswers() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->tooFrequentAnswers;
}

// Replaces the endpoint's earlier fault as a whole; fields are not merged with it. Requests
// already planned keep the fault they started with.
void PromoSim::SetFault(Endpoint endpoint, const Fault& fault) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[endpoint] = fault;
}

void PromoSim::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}

void PromoSim::AddPage(const std::string& path, const std::string& html) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->pages[path] = html;
}

// Signs a user in without the form. The returned key is what a client sends as its skey cookie.
std::string PromoSim::CreateSession(const std::string& user) {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->NewSessionLocked(user);
}

// -1 means there is no such session, 0 that the account has no chances. It uses find, as a const
// method can't let operator[] add an entry.
int PromoSim::DrawChances(const std::string& skey) const {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(skey);
    if (it == m_impl->sessions.end()) return -1;
    const auto chances = m_impl->chancesByUser.find(it->second.user);
    return chances == m_impl->chancesByUser.end() ? 0 : chances->second;
}

// Sets the chances of the account behind the key, so the user's other sessions see them as well.
// An unknown key is ignored.
void PromoSim::SetDrawChances(const std::string& skey, int chances) {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(skey);
    if (it != m_impl->sessions.end()) m_impl->chancesByUser[it->second.user] = chances;
}

// Does the same as a request to the expire path: clients keep their cookies but get 101 from the
// next redemption.
void PromoSim::ExpireSessions() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->sessions.clear();
}

// An unknown or ended session counts as not bound.
bool PromoSim::RegionBound(const std::string& skey) const {
    std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->sessions.find(skey);
    return it != m_impl->sessions.end() && it->second.regionBound;
}

}  // namespace promosim
