// Tests of promo-sim's endpoints: sign-in, live page, redemption, draw, bind-region, request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"

namespace promosim {
namespace {

using simtest::Fetch;
using simtest::FetchOptions;

const char kRedeemed[] = "兑换成功，您获得了一次抽奖机会";
const char kUsed[] = "该幸运码已经被使用过了";
const char kInvalid[] = "幸运码无效，请核对后再输入";
const char kNotSignedIn[] = "您还没有登录，请先登录";
const char kTooFrequent[] = "您的操作过于频繁，请稍后再试";
const char kBadRandom[] = "参数错误，请刷新页面后重试";
const char kLimitReached[] = "今日兑换次数已用完";

class PromoSimTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, not its caller. From SetUp that is enough, since
    // GoogleTest skips the test body after a fatal failure there.
    void StartWith(Options options) { ASSERT_TRUE(m_sim.Start(options)); }
    void SetUp() override {
        Options options;
        // No pause between redemptions, so tests can redeem several codes in a row from one
        // session without being refused for pace.
        options.minIntervalMs = 0;
        StartWith(options);
    }
    std::string Url(const std::string& target) const {
        return "http://" + m_sim.HostPort() + target;
    }
    // The uin value is the same for every session made here: the session is found by skey. An
    // unknown skey with this same uin is answered as not signed in.
    static std::string Cookie(const std::string& skey) { return "skey=" + skey + "; uin=o1"; }
    // Sends one redemption and returns the raw answer. The default t lies inside the accepted
    // range, so a test that is not about t need not mention it.
    simtest::Fetched Exchange(const std::string& cookie, const std::string& code,
                              const std::string& t = "0.5") {
        FetchOptions options;
        options.cookie = cookie;
        return Fetch(Url(simtest::ExchangeTarget(code, t)), options);
    }

    PromoSim m_sim;
};

// Other tests write demo codes out as literals, so changing the list can break them. Redeeming all
// eleven in one session also shows that every code adds exactly one chance: 11 codes, 11 chances.
TEST_F(PromoSimTest, DemoCodesAreElevenValidCodes) {
    ASSERT_EQ(DemoCodes().size(), 11u);
    const std::string skey = m_sim.CreateSession("demo");
    for (const std::string& code : DemoCodes()) {
        EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{6}"))) << code;
        EXPECT_EQ(simtest::Message(Exchange(Cookie(skey), code).body), kRedeemed) << code;
    }
    EXPECT_EQ(m_sim.DrawChances(skey), 11);
}

TEST_F(PromoSimTest, ExchangeOutcomes) {
    struct Row {
        const char* name;
        bool signedIn;
        std::string cookie;  // used when not signed in
        std::string code;
        std::string t;
        bool usedBefore;  // redeemed earlier by another session
        const char* message;
        int chancesAfter;
        bool codeStillRedeemable;
    } rows[] = {
        {"redeemed", true, "", "A7K2QX", "0.5", false, kRedeemed, 1, false},
        {"t in exponent form", true, "", "B3M9TZ", "01.5E-05", false, kRedeemed, 1, false},
        {"t of zero", true, "", "C8P4WN", "0", false, kRedeemed, 1, false},
        {"already used in another session", true, "", "D2R6YH", "0.5", true, kUsed, 0, false},
        {"not valid", true, "", "ZZZZZZ", "0.5", false, kInvalid, 0, false},
        {"letter case matters", true, "", "e5t1vl", "0.5", false, kInvalid, 0, false},
        // A strict service: what a spreadsheet's cell or a chat message carries along is no code.
        {"a trailing tab", true, "", "E5T1VL%09", "0.5", false, kInvalid, 0, false},
        {"a trailing blank", true, "", "E5T1VL%20", "0.5", false, kInvalid, 0, false},
        {"empty code", true, "", "", "0.5", false, kInvalid, 0, false},
        {"no cookie", false, "", "F9W3KC", "0.5", false, kNotSignedIn, -1, true},
        {"unknown skey", false, "skey=@AAAAAAAAA; uin=o1", "G4X8MP", "0.5", false, kNotSignedIn, -1,
         true},
        {"t of one", true, "", "H6Z2RB", "1", false, kBadRandom, 0, true},
        {"t missing value", true, "", "J1C7SD", "", false, kBadRandom, 0, true},
        {"t not a number", true, "", "K3F5GU", "abc", false, kBadRandom, 0, true},
        {"bad t before sign-in", false, "", "L8H4JE", "-0.5", false, kBadRandom, -1, true},
    };
    std::set<std::string> messages;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.usedBefore) {
            ASSERT_EQ(
                simtest::Message(Exchange(Cookie(m_sim.CreateSession("other")), row.code).body),
                kRedeemed);
        }
        // A user of its own: draw chances are kept per account.
        const std::string skey =
            row.signedIn ? m_sim.CreateSession(std::string("user ") + row.name) : std::string();
        const simtest::Fetched answer =
            Exchange(row.signedIn ? Cookie(skey) : row.cookie, row.code, row.t);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(simtest::Message(answer.body), row.message);
        messages.insert(row.message);
        // Chinese goes out as lower-case \u escapes only; the answer is plain ASCII.
        EXPECT_TRUE(std::regex_match(answer.body,
                                     std::regex(R"(\{"ret":-?\d+,"msg":"(\\u[0-9a-f]{4})+"\})")))
            << answer.body;
        if (row.signedIn) {
            EXPECT_EQ(m_sim.DrawChances(skey), row.chancesAfter);
        }
        const std::string later =
            simtest::Message(Exchange(Cookie(m_sim.CreateSession("later")), row.code).body);
        if (row.codeStillRedeemable) {
            EXPECT_EQ(later, kRedeemed);
        } else if (row.message == std::string(kRedeemed)) {
            EXPECT_EQ(later, kUsed);
        }
    }
    EXPECT_EQ(messages.size(), 5u);  // every outcome but "too frequent" has its own message
}

TEST_F(PromoSimTest, TooFrequentRedemptionKeepsTheCode) {
    // SetUp has already started the server with an interval of 0, so it is stopped and started
    // again with the interval under test.
    m_sim.Stop();
    Options options;
    options.minIntervalMs = 300;
    StartWith(options);
    const std::string skey = m_sim.CreateSession("fast");
    const std::string other = m_sim.CreateSession("other");
    EXPECT_EQ(simtest::Message(Exchange(Cookie(skey), "A7K2QX").body), kRedeemed);
    // Must reach the server within 300 ms of the redemption before it. It is refused for pace
    // although the code is good, and the chance count stays at 1.
    EXPECT_EQ(simtest::Message(Exchange(Cookie(skey), "B3M9TZ").body), kTooFrequent);
    EXPECT_EQ(m_sim.DrawChances(skey), 1);
    // The pace is per session: another session is not held back.
    EXPECT_EQ(simtest::Message(Exchange(Cookie(other), "C8P4WN").body), kRedeemed);
    // What is under test here is the clock: wait out the interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The pause of 400 ms begins after the refused try, so the interval of 300 ms has passed
    // whether it is counted from that try or from the successful one. The same code now works, so
    // the refusal did not spend it.
    EXPECT_EQ(simtest::Message(Exchange(Cookie(skey), "B3M9TZ").body), kRedeemed);
    EXPECT_EQ(m_sim.DrawChances(skey), 2);
}

// A canned answer stands in for the verdict on its code alone: the checks of the session and
// of the account answer first, and ret 0 redeems the code as a valid one is.
TEST_F(PromoSimTest, CannedAnswersTakeThePlaceOfTheVerdictOnTheCode) {
    const std::map<std::string, CannedAnswer> canned = {
        {"BUSY01", {107, "系统繁忙，请稍后再试"}},
        {DemoCodes()[0], {104, "幸运码已过期"}},
        {"GIFT01", {0, "兑换成功，获得礼包"}},
        {"COLON1", {-3, "错误:代码=7：请稍后 (a:b)"}},
    };
    struct Row {
        const char* name;
        std::string code;
        bool signedIn;
        std::string before;  // a code the same session asks for just before; empty: none
        int minIntervalMs;
        int redeemLimit;
        std::string regionMessage;  // not empty: a region must be bound, and is not
        long ret;
        std::string message;
        bool redeemed;
        long retLater;  // when another account asks for the code afterwards
    } rows[] = {
        {"canned refusal", "BUSY01", true, "", 0, 0, "", 107, "系统繁忙，请稍后再试", false, 107},
        {"canned refusal of a valid code", DemoCodes()[0], true, "", 0, 0, "", 104, "幸运码已过期",
         false, 104},
        {"canned success of a code not among the valid ones", "GIFT01", true, "", 0, 0, "", 0,
         "兑换成功，获得礼包", true, 103},
        {"message with colons, an equals sign and Chinese", "COLON1", true, "", 0, 0, "", -3,
         "错误:代码=7：请稍后 (a:b)", false, -3},
        {"code without a canned answer", DemoCodes()[1], true, "", 0, 0, "", 0, kRedeemed, true,
         103},
        {"signed out, a canned refusal", "BUSY01", false, "", 0, 0, "", 101, kNotSignedIn, false,
         107},
        {"signed out, a canned success", "GIFT01", false, "", 0, 0, "", 101, kNotSignedIn, false,
         0},
        {"too frequent, a canned refusal", "BUSY01", true, "NOSUCH", 60000, 0, "", 102,
         kTooFrequent, false, 107},
        {"too frequent, a canned success", "GIFT01", true, "NOSUCH", 60000, 0, "", 102,
         kTooFrequent, false, 0},
        {"account at its limit, a canned refusal", "BUSY01", true, DemoCodes()[2], 0, 1, "", 105,
         kLimitReached, false, 107},
        {"account at its limit, a canned success", "GIFT01", true, DemoCodes()[2], 0, 1, "", 105,
         kLimitReached, false, 0},
        {"region not bound, a canned refusal", "BUSY01", true, "", 0, 0, "请先绑定大区", 106,
         "请先绑定大区", false, 106},
        {"region not bound, a canned success", "GIFT01", true, "", 0, 0, "请先绑定大区", 106,
         "请先绑定大区", false, 106},
    };
    // Every answer as the service writes its own: non-ASCII as lower-case \u escapes only.
    const std::regex shape(R"re(\{"ret":(-?\d+),"msg":"((?:[ !#-\[\]-~]|\\u[0-9a-f]{4})*)"\})re");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_sim.Stop();
        Options options;
        options.minIntervalMs = row.minIntervalMs;
        options.redeemLimit = row.redeemLimit;
        options.regionUnboundMessage = row.regionMessage;
        options.cannedAnswers = canned;
        ASSERT_NO_FATAL_FAILURE(StartWith(options));
        const std::string user = std::string("user ") + row.name;
        const std::string skey = row.signedIn ? m_sim.CreateSession(user) : std::string();
        const std::string cookie = row.signedIn ? Cookie(skey) : std::string();
        if (!row.before.empty()) Exchange(cookie, row.before);
        const int chancesBefore = m_sim.DrawChances(skey);

        const simtest::Fetched answer = Exchange(cookie, row.code);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.headers.find("Content-Type: application/json; charset=utf-8\r\n"),
                  std::string::npos)
            << answer.headers;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(answer.body, m, shape)) << answer.body;
        EXPECT_EQ(m.size() > 1 ? m[1].str() : std::string(), std::to_string(row.ret));
        EXPECT_EQ(simtest::Message(answer.body), row.message);

        if (row.signedIn) {
            EXPECT_EQ(m_sim.DrawChances(skey), chancesBefore + (row.redeemed ? 1 : 0));
        }
        const std::vector<Redemption> redemptions = m_sim.Redemptions();
        const auto redemption =
            std::find_if(redemptions.begin(), redemptions.end(),
                         [&](const Redemption& r) { return r.code == row.code; });
        EXPECT_EQ(redemption != redemptions.end(), row.redeemed);
        if (redemption != redemptions.end()) {
            EXPECT_EQ(redemption->user, user);
        }
        const std::string listed = Fetch(Url("/__sim/redeemed")).body;
        EXPECT_EQ(listed.find("\"code\":\"" + row.code + "\"") != std::string::npos, row.redeemed)
            << listed;

        const std::string later = Exchange(Cookie(m_sim.CreateSession("later")), row.code).body;
        EXPECT_EQ(simtest::Ret(later), row.retLater) << later;
    }
}

// The server accepts a draw form only with the exact fields, order and fixed values. Rows
// therefore start from a complete form and change one thing, and only the prize row may lower the
// chances, from 2 to 1.
TEST_F(PromoSimTest, DrawOutcomes) {
    const std::string full = simtest::DrawForm("GTK");
    // Returns a copy of the full form with the first occurrence of `from` exchanged. The text must
    // be in the form: otherwise find gives npos and string::replace throws.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string form = full;
        form.replace(form.find(from), from.size(), to);
        return form;
    };
    const std::string drawTarget = simtest::kDrawTarget;
    // Changes a single digit of the activity number, so the path and the rest of the query stay
    // right and only that mismatch can cause the refusal.
    const std::string wrongQuery =
        std::regex_replace(drawTarget, std::regex("iActivityId=8341"), "iActivityId=8342");
    enum class Expect { Prize, NoChances, Error };
    struct Row {
        const char* name;
        bool signedIn;
        int chances;
        std::string form;  // "GTK" stands for the session's token
        std::string target;
        Expect expect;
        int chancesAfter;
    } rows[] = {
        {"prize", true, 2, full, drawTarget, Expect::Prize, 1},
        {"no chances", true, 0, full, drawTarget, Expect::NoChances, 0},
        {"wrong token", true, 2, replace("g_tk=GTK", "g_tk=5381"), drawTarget, Expect::Error, 2},
        {"token with one digit more", true, 2, replace("GTK", "GTK1"), drawTarget, Expect::Error,
         2},
        {"not signed in", false, 0, replace("GTK", "5381"), drawTarget, Expect::Error, 0},
        {"field missing", true, 2, replace("sArea=&", ""), drawTarget, Expect::Error, 2},
        {"field added", true, 2, full + "&x=1", drawTarget, Expect::Error, 2},
        {"fields swapped", true, 2, replace("gameId=&sArea=", "sArea=&gameId="), drawTarget,
         Expect::Error, 2},
        {"fixed value changed", true, 2, replace("iFlowId=68238", "iFlowId=1"), drawTarget,
         Expect::Error, 2},
        {"empty field filled", true, 2, replace("rolename=", "rolename=x"), drawTarget,
         Expect::Error, 2},
        {"token not digits", true, 2, replace("GTK", "12a"), drawTarget, Expect::Error, 2},
        {"empty body", true, 2, "", drawTarget, Expect::Error, 2},
        {"wrong query", true, 2, full, wrongQuery, Expect::Error, 2},
    };

    std::set<std::string> errorMessages;
    // Not const, as the placeholder in each row's form is filled in below.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string skey = row.signedIn ? m_sim.CreateSession("drawer") : std::string();
        // Set anew for each row, because the signed-in rows share one account and the chances left
        // by the row before would otherwise carry over.
        if (row.signedIn) m_sim.SetDrawChances(skey, row.chances);
        const size_t at = row.form.find("GTK");
        // The token depends on the session and can be worked out only now. The form with GTK1
        // becomes the right token followed by an extra 1; forms with fixed digits have no
        // placeholder and stay as they are.
        if (at != std::string::npos) row.form.replace(at, 3, ExpectedGtk(skey));
        FetchOptions options;
        options.method = "POST";
        options.body = row.form;
        if (row.signedIn) options.cookie = Cookie(skey);
        const simtest::Fetched answer = Fetch(Url(row.target), options);
        ASSERT_EQ(answer.code, CURLE_OK);
        EXPECT_EQ(answer.status, 200);
        const std::string package = simtest::RawJsonValue(answer.body, "sPackageName");
        switch (row.expect) {
            case Expect::Prize: {
                // The package name arrives percent-encoded with upper-case hex digits, and only
                // letters, digits and . _ ~ - may stand unencoded. A raw Chinese character or a
                // space would fail here, before the name is decoded and looked up among the
                // prizes.
                EXPECT_TRUE(
                    std::regex_match(package, std::regex("(%[0-9A-F]{2}|[A-Za-z0-9._~-])+")))
                    << package;
                const auto& names = PrizeNames();
                EXPECT_NE(std::find(names.begin(), names.end(), simtest::PercentDecode(package)),
                          names.end());
                EXPECT_EQ(answer.body.find(simtest::kNoChancesMarker), std::string::npos);
                break;
            }
            case Expect::NoChances:
                // Running out of chances is an outcome of its own, told apart from an error by
                // this marker. The error rows check that the marker is absent.
                EXPECT_EQ(simtest::RawJsonValue(answer.body, "msg"), simtest::kNoChancesMarker);
                EXPECT_EQ(answer.body.find("sPackageName"), std::string::npos);
                break;
            case Expect::Error:
                EXPECT_EQ(answer.body.find("sPackageName"), std::string::npos) << answer.body;
                EXPECT_EQ(answer.body.find(simtest::kNoChancesMarker), std::string::npos);
                EXPECT_FALSE(simtest::Message(answer.body).empty());
                // Gathers the distinct texts: the eleven error rows must come down to three
                // messages in the end.
                errorMessages.insert(simtest::Message(answer.body));
                break;
        }
        if (row.signedIn) {
            EXPECT_EQ(m_sim.DrawChances(skey), row.chancesAfter);
        }
    }
    EXPECT_EQ(errorMessages.size(), 3u);  // wrong token, not signed in, wrong form
}

// The links of a page's body in document order, with their attributes and text.
struct PageLink {
    // Holds only attributes that were present, so at() throws for a missing one; callers test with
    // count() where an attribute may be absent.
    std::map<std::string, std::string> attributes;
    // The raw HTML between the tags, with entities and nested tags left as they are.
    std::string text;
};

// Finds links with regular expressions instead of an HTML parser, which is enough for pages that
// write attributes in double quotes. Positions count from zero, so the 38th link of a page is
// element 37.
std::vector<PageLink> BodyLinks(const std::string& html) {
    std::vector<PageLink> links;
    const size_t body = html.find("<body");
    // Skips the head, so that nothing there can shift the positions. A text without a body tag is
    // searched whole.
    const std::string part = body == std::string::npos ? html : html.substr(body);
    // The word boundary keeps tags such as abbr from matching as links. The lazy middle part stops
    // at the nearest closing tag, and [\s\S] lets the text run over line ends, which a plain dot
    // would not.
    const std::regex anchor(R"(<a\b([^>]*)>([\s\S]*?)</a>)");
    const std::regex attribute(R"(([\w-]+)="([^"]*)\")");
    for (auto it = std::sregex_iterator(part.begin(), part.end(), anchor);
         it != std::sregex_iterator(); ++it) {
        PageLink link;
        // Copied into a named string because the inner iterator keeps pointing into it while it
        // runs.
        const std::string attrs = (*it)[1];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attribute);
             a != std::sregex_iterator(); ++a) {
            link.attributes[(*a)[1]] = (*a)[2];
        }
        link.text = (*it)[2];
        links.push_back(link);
    }
    return links;
}

// Follows one user from the signed-out page through the sign-in to the signed-in page, using the
// cookies the server really handed out instead of CreateSession.
TEST_F(PromoSimTest, SignInSetsCookiesAndThePageShowsTheSession) {
    const simtest::Fetched signedOut = Fetch(Url("/radu/s5/live.html"));
    EXPECT_EQ(signedOut.status, 200);
    EXPECT_NE(signedOut.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(signedOut.body.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (const char* part : {"action=\"/radu/s5/login\"", "id=\"username\" name=\"username\"",
                             "id=\"password\" name=\"password\"", "id=\"login\""}) {
        EXPECT_NE(signedOut.body.find(part), std::string::npos) << part;
    }

    FetchOptions post;
    post.method = "POST";
    // The name mixes Chinese characters with markup, so one sign-in covers both the decoding of
    // the form and the escaping in the page, where <b> must come back as &lt;b&gt;.
    post.body = "username=%E5%BC%A0%E4%B8%89%3Cb%3E&password=secret";  // 张三<b>
    const simtest::Fetched signIn = Fetch(Url("/radu/s5/login"), post);
    EXPECT_EQ(signIn.status, 302);
    EXPECT_NE(signIn.headers.find("Location: /radu/s5/live.html\r\n"), std::string::npos);
    std::smatch m;
    // Expects both cookies on neighbouring lines, skey before uin, each with Path directly after
    // the value and so without a Domain.
    ASSERT_TRUE(std::regex_search(signIn.headers, m,
                                  std::regex("Set-Cookie: skey=(@[A-Za-z0-9]{9}); Path=/\r\n"
                                             "Set-Cookie: uin=(o[0-9]+); Path=/\r\n")))
        << signIn.headers;
    const std::string skey = m[1];
    // A count of 0 shows that the server knows the session from the cookie; an unknown or ended
    // one gives -1.
    EXPECT_EQ(m_sim.DrawChances(skey), 0);

    FetchOptions withCookie;
    withCookie.cookie = "skey=" + skey + "; uin=" + std::string(m[2]);
    ASSERT_EQ(simtest::Message(Exchange(withCookie.cookie, "A7K2QX").body), kRedeemed);
    const simtest::Fetched page = Fetch(Url("/radu/s5/live.html"), withCookie);
    EXPECT_NE(page.body.find("<span id=\"user\">张三&lt;b&gt;</span>"), std::string::npos)
        << page.body;
    EXPECT_NE(page.body.find("id=\"chances\">1<"), std::string::npos);
    // The password field belongs to the signed-out page only, so finding it here would mean that
    // the cookie was not recognised.
    EXPECT_EQ(page.body.find("id=\"password\""), std::string::npos);
}

TEST_F(PromoSimTest, RefusedSignInShowsWhyAndSetsNoCookie) {
    struct Row {
        const char* name;
        std::string form;
        const char* shown;
    } rows[] = {
        {"wrong password", "username=bob&password=wrong", "密码错误，请重新输入"},
        {"empty password", "username=bob&password=", "请输入帐号和密码"},
        {"no user name", "username=&password=x", "请输入帐号和密码"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions post;
        post.method = "POST";
        post.body = row.form;
        // With redirects followed, the reason may come in the direct answer or on a page the
        // answer leads to; the checks look at what the user finally sees.
        post.follow = true;
        const simtest::Fetched answer = Fetch(Url("/radu/s5/login"), post);
        EXPECT_EQ(answer.status, 200);
        // A refused sign-in must not hand out a session, not even an empty cookie.
        EXPECT_EQ(answer.headers.find("Set-Cookie"), std::string::npos);
        EXPECT_NE(answer.body.find(row.shown), std::string::npos);
        EXPECT_NE(answer.body.find("id=\"username\""), std::string::npos);
    }
}

TEST_F(PromoSimTest, SignOutClearsCookiesAndEndsTheSession) {
    const std::string skey = m_sim.CreateSession("bob");
    FetchOptions options;
    options.cookie = Cookie(skey);
    const std::vector<PageLink> links = BodyLinks(Fetch(Url("/radu/s5/live.html"), options).body);
    // Looks the link up by its id and then requests its own href, so the test covers the address
    // the page offers and not just a known path. The count() check comes first because links
    // without an id would make at() throw.
    const auto logout = std::find_if(links.begin(), links.end(), [](const PageLink& l) {
        return l.attributes.count("id") && l.attributes.at("id") == "logout";
    });
    ASSERT_NE(logout, links.end());
    const simtest::Fetched answer = Fetch(Url(logout->attributes.at("href")), options);
    EXPECT_EQ(answer.status, 302);
    EXPECT_NE(answer.headers.find("Set-Cookie: skey=; Path=/; Max-Age=0"), std::string::npos);
    EXPECT_NE(answer.headers.find("Set-Cookie: uin=; Path=/; Max-Age=0"), std::string::npos);
    // The session is gone on the server as well: the old skey gives -1 here and is refused for a
    // redemption below, even though the client still sends it.
    EXPECT_EQ(m_sim.DrawChances(skey), -1);
    EXPECT_EQ(simtest::Message(Exchange(Cookie(skey), "A7K2QX").body), kNotSignedIn);
}

// The host-only cookie mode: the signed-in live page sets the cookie without Domain, and the
// sign-out expires it without Domain, in the single-host and the site mode alike; without the
// mode neither answer names it.
TEST(PromoSimHostOnlyCookieTest, TheLivePageSetsItWithoutDomainAndSignOutExpiresIt) {
    struct Row {
        const char* name;
        std::string cookieName;
        std::string siteDomain;
        std::string host;  // the live page's and the sign-out's, sent as the Host line
    };
    const Row rows[] = {
        {"single host", "visit", "", "www.localhost"},
        {"site", "visit", "example.com", "www.example.com"},
        {"mode off", "", "", "www.localhost"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mode is fixed when the server starts, so each row runs a server of its own instead
        // of the fixture's.
        Options options;
        options.hostOnlyCookie = row.cookieName;
        options.siteDomain = row.siteDomain;
        PromoSim sim;
        ASSERT_TRUE(sim.Start(options));
        const std::string base = "http://127.0.0.1:" + std::to_string(sim.Port());
        // Connects to the loopback address but names the row's host in the Host line, which the
        // site row needs to reach its live page.
        auto fetch = [&](const std::string& target, const std::string& cookie) {
            FetchOptions fetchOptions;
            fetchOptions.headers = {"Host: " + row.host + ":" + std::to_string(sim.Port())};
            fetchOptions.cookie = cookie;
            return Fetch(base + target, fetchOptions);
        };
        const std::string skey = sim.CreateSession("bob");
        const std::string session = "skey=" + skey;

        const simtest::Fetched signedOut = fetch("/radu/s5/live.html", "");
        EXPECT_EQ(signedOut.status, 200);
        // The cookie depends on a session: a signed-out visitor gets none, even with the mode on.
        EXPECT_EQ(signedOut.headers.find("Set-Cookie"), std::string::npos) << signedOut.headers;

        const simtest::Fetched signedIn = fetch("/radu/s5/live.html", session);
        EXPECT_EQ(signedIn.status, 200);
        std::smatch m;
        const bool set = std::regex_search(signedIn.headers, m,
                                           std::regex("Set-Cookie: visit=o[0-9]+; Path=/\r\n"));
        // With the mode off, the same pattern must not match. The name in the pattern is the one
        // the first two rows configure.
        EXPECT_EQ(set, !row.cookieName.empty()) << signedIn.headers;
        EXPECT_EQ(signedIn.headers.find("Domain="), std::string::npos) << signedIn.headers;

        const simtest::Fetched out = fetch("/radu/s5/logout", session + "; visit=o1");
        EXPECT_EQ(out.status, 302);
        // A browser deletes a cookie only when name, domain and path agree with the stored one. In
        // site mode skey is therefore cleared with Domain=example.com, while visit, which was set
        // without a domain, is cleared without one.
        const std::string domain = row.siteDomain.empty() ? "" : "; Domain=" + row.siteDomain;
        EXPECT_NE(out.headers.find("Set-Cookie: skey=" + domain + "; Path=/; Max-Age=0\r\n"),
                  std::string::npos)
            << out.headers;
        // The request carries a visit cookie in every row, so with the mode off the server sees
        // the name and must still leave it out of its answer.
        EXPECT_EQ(
            out.headers.find("Set-Cookie: visit=; Path=/; Max-Age=0\r\n") != std::string::npos,
            !row.cookieName.empty())
            << out.headers;
        EXPECT_EQ(sim.DrawChances(skey), -1);
    }
}

TEST_F(PromoSimTest, ThirtyEighthLinkBindsTheRegion) {
    const std::string skey = m_sim.CreateSession("bob");
    // The link must sit at the same position whether or not a session is shown, although the two
    // pages differ in other parts.
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        FetchOptions options;
        if (signedIn) options.cookie = Cookie(skey);
        const std::vector<PageLink> links =
            BodyLinks(Fetch(Url("/radu/s5/live.html"), options).body);
        ASSERT_GE(links.size(), 40u);
        // Element 37 is the 38th link, since the list counts from zero.
        EXPECT_EQ(links[37].attributes.at("href"), "/radu/s5/bind?area=1");
        EXPECT_EQ(links[37].text, "绑定大区");
        // The key "38" must pick the 38th link by position, not by a matching property.
        for (const PageLink& link : links) {
            EXPECT_NE(link.text, "38");
            for (const char* name : {"href", "id", "title", "class"}) {
                // A missing attribute counts as an empty string, which passes. What must not occur
                // is a link that could be picked by the text 38 in one of these properties.
                EXPECT_NE(link.attributes.count(name) ? link.attributes.at(name) : "", "38");
            }
        }
    }

    EXPECT_FALSE(m_sim.RegionBound(skey));
    const simtest::Fetched anonymous = Fetch(Url("/radu/s5/bind?area=1"));
    EXPECT_NE(anonymous.body.find("请先登录后再绑定大区"), std::string::npos);
    // A request without a session is told to sign in first and changes nothing, so the successful
    // bind below is what sets the flag.
    EXPECT_FALSE(m_sim.RegionBound(skey));

    FetchOptions options;
    options.cookie = Cookie(skey);
    const simtest::Fetched bound = Fetch(Url("/radu/s5/bind?area=1"), options);
    EXPECT_EQ(bound.status, 200);
    EXPECT_NE(bound.body.find("大区绑定成功"), std::string::npos);
    EXPECT_TRUE(m_sim.RegionBound(skey));
}

TEST_F(PromoSimTest, AddedPagesAreServed) {
    // The opposite case to the live page: five links only, so there is no 38th by position, and
    // the fifth carries the text 38 instead.
    const std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<a href=\"/a\">一</a><a href=\"/b\">二</a><a href=\"/c\">三</a>"
        "<a href=\"/d\">四</a><a href=\"/radu/s5/bind?area=1\">38</a></body></html>";
    m_sim.AddPage("/test/fifth.html", html);
    const simtest::Fetched page = Fetch(Url("/test/fifth.html"));
    EXPECT_EQ(page.status, 200);
    // Compared byte for byte, so a page added by a test is served without changes.
    EXPECT_EQ(page.body, html);
    EXPECT_EQ(BodyLinks(page.body)[4].text, "38");
    EXPECT_EQ(Fetch(Url("/test/missing.html")).status, 404);
}

// The log keeps the request target exactly as sent, while path and Query() give decoded forms of
// it. Both sides are checked, because a test that compares encodings needs the raw one.
TEST_F(PromoSimTest, LogKeepsRequestsAsReceived) {
    const std::string skey = m_sim.CreateSession("bob");
    FetchOptions get;
    // Given in reverse alphabetical order, so a log that sorted its headers would be noticed.
    get.headers = {"Zeta: 1", "Alpha: two"};
    get.cookie = Cookie(skey);
    Fetch(Url("/radu/s5/live.html?q=%41%20b+c&x=%E4%B8%AD"), get);
    FetchOptions post;
    post.method = "POST";
    post.body = simtest::DrawForm("5381");
    Fetch(Url(simtest::kDrawTarget), post);
    Fetch(Url("/no/such/path%20here"));

    const std::vector<LoggedRequest> log = m_sim.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/radu/s5/live.html?q=%41%20b+c&x=%E4%B8%AD");
    EXPECT_EQ(log[0].path, "/radu/s5/live.html");
    // In the query, %41 becomes A, while %20 and the plus sign both become a space: %41%20b+c
    // reads as A b c.
    EXPECT_EQ(log[0].Query("q"), "A b c");
    EXPECT_EQ(log[0].Query("x"), "中");
    EXPECT_EQ(log[0].cookies, Cookie(skey));
    // Asked for in lower case although it was sent as Zeta: the lookup ignores case, while the
    // stored name, checked below, keeps it.
    EXPECT_EQ(log[0].Header("zeta"), "1");
    std::vector<std::string> names;
    for (const auto& header : log[0].headers) names.push_back(header.first);
    const auto zeta = std::find(names.begin(), names.end(), "Zeta");
    const auto alpha = std::find(names.begin(), names.end(), "Alpha");
    ASSERT_NE(zeta, names.end());
    ASSERT_NE(alpha, names.end());
    EXPECT_LT(zeta, alpha);  // in the order sent, not sorted
    EXPECT_EQ(names.front(), "Host");
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].body, simtest::DrawForm("5381"));
    EXPECT_EQ(log[1].cookies, "");
    EXPECT_EQ(log[2].target, "/no/such/path%20here");
    EXPECT_EQ(log[2].path, "/no/such/path here");
    // Not strictly less, as two quick requests can fall into the same millisecond.
    EXPECT_LE(log[0].timeMs, log[1].timeMs);

    const simtest::Fetched json = Fetch(Url("/__sim/log"));
    EXPECT_NE(json.headers.find("application/json"), std::string::npos);
    EXPECT_NE(json.body.find("\"target\":\"/radu/s5/live.html?q=%41%20b+c&x=%E4%B8%AD\""),
              std::string::npos);
    // Headers appear in the JSON as pairs of name and value, a form that can keep their order and
    // repeated names.
    EXPECT_NE(json.body.find("[\"Zeta\",\"1\"]"), std::string::npos);
    // Reading the log is not logged itself, so looking at it does not change what a test counts:
    // there are still 3 entries.
    EXPECT_EQ(json.body.find("/__sim/log"), std::string::npos);
    EXPECT_EQ(m_sim.Log().size(), 3u);

    m_sim.ClearLog();
    EXPECT_TRUE(m_sim.Log().empty());
}

// Sends bodies in the ways a client may choose and compares what was logged with what was sent.
// The path does not exist, so the answer is 404, yet the body must still have been read in full.
TEST_F(PromoSimTest, RequestBodiesArriveWholeHoweverTheyAreSent) {
    struct Row {
        const char* name;
        std::vector<std::string> headers;
        std::string body;
    };
    const Row rows[] = {
        {"with a length", {}, "a=1&b=2"},
        {"in chunks", {"Transfer-Encoding: chunked"}, std::string(70000, 'c')},
        {"after 100 Continue", {"Expect: 100-continue"}, std::string(3 * 1024 * 1024, 'e')},
        {"empty", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions post;
        post.method = "POST";
        post.headers = row.headers;
        post.body = row.body;
        const simtest::Fetched answer = Fetch(Url("/no/such/form"), post);
        EXPECT_EQ(answer.status, 404);
        const std::vector<LoggedRequest> log = m_sim.Log();
        // The log is not cleared between rows, so the newest entry is the one that belongs to this
        // row.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().body.size(), row.body.size());
        EXPECT_EQ(log.back().body, row.body);
        for (const std::string& line : row.headers) {
            const size_t colon = line.find(':');
            // Splits the line at the colon and skips the space after it, so Transfer-Encoding is
            // expected to hold just chunked.
            EXPECT_EQ(log.back().Header(line.substr(0, colon)), line.substr(colon + 2));
        }
    }
    // The client that asked to wait was told to go on, rather than waiting out its own delay.
    FetchOptions waiting;
    waiting.method = "POST";
    waiting.headers = {"Expect: 100-continue"};
    waiting.body = std::string(2 * 1024 * 1024, 'w');
    // The headers returned by Fetch include those of interim answers, so the 100 line can be found
    // although the final status is a different one.
    EXPECT_NE(Fetch(Url("/no/such/form"), waiting).headers.find("HTTP/1.1 100 Continue\r\n"),
              std::string::npos);
}

// The site mode: each path on its own name of example.com, reached here with a Host line.
class PromoSimSiteTest : public PromoSimTest {
protected:
    // Replaces the base SetUp without calling it, so the server is started once and directly in
    // site mode.
    void SetUp() override {
        Options options;
        options.minIntervalMs = 0;
        options.siteDomain = "example.com";
        StartWith(options);
    }
    // Adds the Host line to its own copy of the options, so a caller can use the same options for
    // several hosts. The connection itself goes to the address that Url gives; the name decides
    // only how the server answers.
    simtest::Fetched FetchOn(const std::string& name, const std::string& target,
                             FetchOptions options = {}) {
        options.headers.push_back("Host: " + name + ":" + std::to_string(m_sim.Port()));
        return Fetch(Url(target), options);
    }
    // Posts to the sign-in host, where the form lives in site mode. The caller passes the whole
    // form, as the mode field decides what kind of page comes back.
    simtest::Fetched SignIn(const std::string& form) {
        FetchOptions post;
        post.method = "POST";
        post.body = form;
        return FetchOn("login.example.com", "/radu/s5/login", post);
    }
};

TEST_F(PromoSimSiteTest, EachPathAnswersOnItsOwnHostOnly) {
    const std::string skey = m_sim.CreateSession("bob");
    // Starting from 1 makes the count below telling: one redemption on the right host gives 2, and
    // the one sent to the wrong host must add nothing.
    m_sim.SetDrawChances(skey, 1);
    struct Row {
        const char* name;
        const char* host;
        std::string target;
        long status;
    };
    const Row rows[] = {
        {"live page on www", "www.example.com", "/radu/s5/live.html", 200},
        {"live page on the sign-in host", "login.example.com", "/radu/s5/live.html", 404},
        {"live page on the loopback address", "127.0.0.1", "/radu/s5/live.html", 404},
        {"sign-in frame on login", "login.example.com", "/radu/s5/login-frame.html", 200},
        {"sign-in window on login", "login.example.com", "/radu/s5/login-window.html", 200},
        {"sign-in frame on www", "www.example.com", "/radu/s5/login-frame.html", 404},
        {"redemption on act", "act.example.com", simtest::ExchangeTarget("A7K2QX"), 200},
        {"redemption on draw", "draw.example.com", simtest::ExchangeTarget("B3M9TZ"), 404},
        {"draw on act", "act.example.com", simtest::kDrawTarget, 404},
        {"bind on www", "www.example.com", "/radu/s5/bind?area=1", 200},
        {"bind on act", "act.example.com", "/radu/s5/bind?area=1", 404},
        {"name of another domain", "www.example.org", "/radu/s5/live.html", 404},
        {"request log on any name", "127.0.0.1", "/__sim/log", 200},
    };
    // Every request carries a valid session, so a 404 comes from the pairing of host and path and
    // not from a missing sign-in.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FetchOptions options;
        options.cookie = Cookie(skey);
        EXPECT_EQ(FetchOn(row.host, row.target, options).status, row.status);
    }
    EXPECT_EQ(m_sim.DrawChances(skey), 2);  // the one redemption on act counted

    FetchOptions post;
    post.method = "POST";
    post.cookie = Cookie(skey);
    // The draw needs the token that belongs to this session; with chances left and the right host,
    // the answer must name a prize.
    post.body = simtest::DrawForm(ExpectedGtk(skey));
    const simtest::Fetched draw = FetchOn("draw.example.com", simtest::kDrawTarget, post);
    EXPECT_FALSE(simtest::RawJsonValue(draw.body, "sPackageName").empty()) << draw.body;
    EXPECT_EQ(m_sim.HostPort(SiteRole::Draw), "draw.example.com:" + std::to_string(m_sim.Port()));
}

TEST_F(PromoSimSiteTest, SignInSetsDomainCookiesAndTellsTheLivePage) {
    // Includes the single quotes, because the page is expected to hold the origin as a string
    // literal in its script.
    const std::string liveOrigin = "'http://www.example.com:" + std::to_string(m_sim.Port()) + "'";
    struct Row {
        const char* mode;
        const char* receiver;
        bool closes;
    };
    // In a frame the live page is the parent, and in a window of its own it is the opener. Only
    // the window has to close itself after reporting; the frame stays part of the live page.
    for (const Row& row :
         {Row{"frame", "window.parent", false}, Row{"window", "window.opener", true}}) {
        SCOPED_TRACE(row.mode);
        const simtest::Fetched answer =
            SignIn("username=alice&password=secret&mode=" + std::string(row.mode));
        EXPECT_EQ(answer.status, 200);
        std::smatch m;
        // Domain=example.com makes the browser send both cookies to the www, act and draw hosts
        // too, though they are set by the login host.
        ASSERT_TRUE(std::regex_search(
            answer.headers, m,
            std::regex("Set-Cookie: skey=(@[A-Za-z0-9]{9}); Domain=example.com; Path=/\r\n"
                       "Set-Cookie: uin=o[0-9]+; Domain=example.com; Path=/\r\n")))
            << answer.headers;
        EXPECT_EQ(m_sim.DrawChances(m[1]), 0);
        EXPECT_NE(answer.body.find("var page = " + std::string(row.receiver) + ";"),
                  std::string::npos)
            << answer.body;
        // The second argument of postMessage names the origin that may receive the message; the
        // browser drops it if the receiving window shows a page from elsewhere.
        EXPECT_NE(answer.body.find("page.postMessage('signed-in', " + liveOrigin + ")"),
                  std::string::npos)
            << answer.body;
        EXPECT_EQ(answer.body.find("window.close()") != std::string::npos, row.closes);
    }

    const simtest::Fetched refused = SignIn("username=alice&password=wrong&mode=window");
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.headers.find("Set-Cookie"), std::string::npos);
    EXPECT_NE(refused.body.find("密码错误，请重新输入"), std::string::npos);
    // The form comes back with its mode kept, so a second try with the right password still ends
    // in the window's behaviour.
    EXPECT_NE(refused.body.find("name=\"mode\" value=\"window\""), std::string::npos);

    FetchOptions signOut;
    signOut.cookie = Cookie(m_sim.CreateSession("carol"));
    const simtest::Fetched out = FetchOn("www.example.com", "/radu/s5/logout", signOut);
    // Clearing must name the same domain as the sign-in did, or the browser would keep the
    // original cookie.
    EXPECT_NE(out.headers.find("Set-Cookie: skey=; Domain=example.com; Path=/; Max-Age=0"),
              std::string::npos)
        << out.headers;
}

TEST_F(PromoSimSiteTest, LivePageOffersTheSignInFrameAndWindowAndItsBindLinkATarget) {
    const std::string origin = "http://login.example.com:" + std::to_string(m_sim.Port());
    const std::string signedOut = FetchOn("www.example.com", "/radu/s5/live.html").body;
    // The last element is wrapped in std::string because a braced list in a for loop needs
    // elements of one type, and the others are strings built by joining.
    for (const std::string& part :
         {"<iframe id=\"loginFrame\" title=\"帐号登录\" src=\"" + origin +
              "/radu/s5/login-frame.html\">",
          "window.open('" + origin + "/radu/s5/login-window.html', 'signIn',",
          "event.origin === '" + origin + "' && event.data === 'signed-in') location.reload()",
          std::string("id=\"loginWindowButton\"")}) {
        EXPECT_NE(signedOut.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(signedOut.find("id=\"password\""), std::string::npos);  // no form of its own

    FetchOptions options;
    options.cookie = Cookie(m_sim.CreateSession("bob"));
    const std::string signedIn = FetchOn("www.example.com", "/radu/s5/live.html", options).body;
    // With a session the page has no further use for the sign-in frame, so its id must not appear.
    EXPECT_EQ(signedIn.find("loginFrame\""), std::string::npos);
    const struct {
        const char* name;
        // Refers to the strings above without copying them, so they must outlive this table.
        const std::string& page;
    } livePages[] = {{"signed out", signedOut}, {"signed in", signedIn}};
    for (const auto& live : livePages) {
        SCOPED_TRACE(live.name);
        const std::vector<PageLink> links = BodyLinks(live.page);
        ASSERT_GE(links.size(), 40u);
        EXPECT_EQ(links[37].attributes.at("href"), "/radu/s5/bind?area=1");
        EXPECT_EQ(links[37].attributes.at("target"), "_blank");
        // The link just before has no target at all, which shows that _blank belongs to the bind
        // link and is not put on links in general.
        EXPECT_EQ(links[36].attributes.count("target"), 0u);
    }

    const std::string frame = FetchOn("login.example.com", "/radu/s5/login-frame.html").body;
    EXPECT_NE(frame.find("action=\"/radu/s5/login\""), std::string::npos);
    // The frame's form sends mode=frame by itself, and that value is what makes the sign-in answer
    // report to window.parent.
    EXPECT_NE(frame.find("name=\"mode\" value=\"frame\""), std::string::npos);
}

}  // namespace
}  // namespace promosim
