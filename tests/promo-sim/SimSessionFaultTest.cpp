// promo-sim's pacing and session faults for unattended runs: throttling with Retry-After,
// sessions that end after some codes or on request, account numbers and the account's
// redemption limit, a code that fails once unanswered, acted on or not, and the codes the
// service redeemed.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"

namespace promosim {
namespace {

using simtest::Fetch;
using simtest::Fetched;
using simtest::FetchOptions;

class SimSessionFaultTest : public ::testing::Test {
protected:
    void Start(Options options) {
        options.minIntervalMs = 0;
        ASSERT_TRUE(m_sim.Start(options));
        m_skey = m_sim.CreateSession("bob");
    }
    struct SignedIn {
        std::string skey;
        std::string uin;
    };
    // Signs in through the sign-in form; `user` goes into the form as given, percent-encoded.
    SignedIn SignIn(const std::string& user) {
        FetchOptions post;
        post.method = "POST";
        post.body = "username=" + user + "&password=pw";
        const Fetched answer = Fetch("http://" + m_sim.HostPort() + "/radu/s5/login", post);
        std::smatch m;
        if (!std::regex_search(answer.headers, m,
                               std::regex("Set-Cookie: skey=(@[A-Za-z0-9]{9}); Path=/\r\n"
                                          "Set-Cookie: uin=([^;\r]*); Path=/\r\n"))) {
            ADD_FAILURE() << "no session cookies for " << user << ":\n" << answer.headers;
            return {};
        }
        return {m[1], m[2]};
    }
    Fetched Redeem(const std::string& code) {
        FetchOptions options;
        options.cookie = "skey=" + m_skey;
        return Fetch("http://" + m_sim.HostPort() + simtest::ExchangeTarget(code), options);
    }
    // The ret of each answer in turn, -100 for none.
    std::vector<int> Rets(const std::vector<std::string>& codes) {
        std::vector<int> rets;
        for (const std::string& code : codes) {
            const Fetched answer = Redeem(code);
            const size_t at = answer.body.find("\"ret\":");
            rets.push_back(at == std::string::npos ? -100 : std::stoi(answer.body.substr(at + 6)));
        }
        return rets;
    }

    PromoSim m_sim;
    std::string m_skey;
};

TEST_F(SimSessionFaultTest, EveryNthRedemptionIsTooFrequentWithItsRetryAfter) {
    const struct {
        const char* name;
        int retryAfter;
        const char* header;  // the Retry-After line expected, empty for none
    } rows[] = {{"with Retry-After", 120, "Retry-After: 120\r\n"}, {"without", -1, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_sim.Stop();
        Options options;
        options.tooFrequentEvery = 3;
        options.retryAfterSeconds = row.retryAfter;
        Start(options);
        const std::vector<std::string>& codes = DemoCodes();
        EXPECT_EQ(Rets({codes[0], codes[1], codes[2], codes[2], codes[3], codes[4]}),
                  (std::vector<int>{0, 0, 102, 0, 0, 102}));
        const Fetched throttled = [&] {
            Redeem(codes[5]);
            Redeem(codes[6]);
            return Redeem(codes[7]);
        }();
        EXPECT_NE(throttled.body.find("\"ret\":102"), std::string::npos);
        EXPECT_EQ(throttled.headers.find("Retry-After") != std::string::npos, *row.header != '\0');
        if (*row.header) {
            EXPECT_NE(throttled.headers.find(row.header), std::string::npos);
        }
    }
}

TEST_F(SimSessionFaultTest, SessionEndsAfterItsCodesOrOnTheAdminPath) {
    Options options;
    options.expireAfterCodes = 2;
    Start(options);
    const std::vector<std::string>& codes = DemoCodes();
    // A refused code counts as answered; the third request meets no session.
    EXPECT_EQ(Rets({codes[0], "NOSUCH", codes[1]}), (std::vector<int>{0, 104, 101}));
    EXPECT_EQ(m_sim.DrawChances(m_skey), -1);

    m_skey = m_sim.CreateSession("bob");
    EXPECT_EQ(Rets({codes[1]}), (std::vector<int>{0}));
    const Fetched expire = Fetch("http://" + m_sim.HostPort() + "/__sim/expire");
    EXPECT_EQ(expire.status, 200);
    EXPECT_EQ(Rets({codes[2]}), (std::vector<int>{101}));
}

TEST_F(SimSessionFaultTest, ANoAnswerOnceCodeIsLeftUnansweredOnlyTheFirstTime) {
    Options options;
    options.noAnswerOnceCodes = {DemoCodes()[1]};
    Start(options);
    FetchOptions impatient;
    impatient.cookie = "skey=" + m_skey;
    impatient.timeoutMs = 300;
    const Fetched first =
        Fetch("http://" + m_sim.HostPort() + simtest::ExchangeTarget(DemoCodes()[1]), impatient);
    EXPECT_EQ(first.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(first.body, "");
    const Fetched again = Redeem(DemoCodes()[1]);
    EXPECT_EQ(again.code, CURLE_OK);
    EXPECT_NE(again.body.find("\"ret\":0"), std::string::npos);
    EXPECT_EQ(Rets({DemoCodes()[2]}), (std::vector<int>{0}));
}

TEST_F(SimSessionFaultTest, TheAccountNumberFollowsTheUserNameAcrossSignIns) {
    Start({});
    // The numbers are FNV-1a 64 of the name's UTF-8 bytes modulo 10^10, worked out apart.
    const struct {
        const char* name;
        const char* formUser;  // as the sign-in form sends it
        const char* user;
        const char* uin;
    } rows[] = {
        {"plain name", "bob", "bob", "o7695211092"},
        {"another case is another user", "Bob", "Bob", "o8338260660"},
        {"leading zero kept", "a", "a", "o0555641996"},
        {"bytes above 0x7f taken unsigned", "%E5%BC%A0%E4%B8%89", "张三", "o0258357307"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SignedIn first = SignIn(row.formUser);
        const SignedIn again = SignIn(row.formUser);
        EXPECT_NE(first.skey, again.skey);  // a session of its own, the same account
        EXPECT_EQ(first.uin, row.uin);
        EXPECT_EQ(again.uin, row.uin);
        EXPECT_EQ(AccountOf(row.user), row.uin);
    }
    EXPECT_NE(SignIn("bob").uin, SignIn("alice").uin);
}

TEST_F(SimSessionFaultTest, AnAccountAtItsRedeemLimitIsRefusedInEverySession) {
    Options options;
    options.redeemLimit = 2;
    options.tooFrequentEvery = 5;
    options.expireAfterCodes = 5;
    Start(options);
    const std::vector<std::string>& codes = DemoCodes();
    // After two redemptions even an unknown code gets the limit; "too frequent" still comes
    // first and is not an answered code; the limit answers are, and end the session.
    EXPECT_EQ(Rets({codes[0], codes[1], codes[2], "NOSUCH", codes[3], codes[3], codes[3]}),
              (std::vector<int>{0, 0, 105, 105, 102, 105, 101}));
    EXPECT_EQ(m_sim.DrawChances(m_skey), -1);

    // Signing in again resets neither the limit nor the account's two chances.
    m_skey = SignIn("bob").skey;
    const Fetched limited = Redeem(codes[2]);
    EXPECT_EQ(simtest::Ret(limited.body), 105);
    EXPECT_EQ(simtest::Message(limited.body), "今日兑换次数已用完");
    EXPECT_EQ(simtest::RawJsonValue(limited.body, "msg"),
              "\\u4eca\\u65e5\\u5151\\u6362\\u6b21\\u6570\\u5df2\\u7528\\u5b8c");
    EXPECT_EQ(m_sim.DrawChances(m_skey), 2);

    // Another account is not limited, and the refused code was left unused.
    m_skey = SignIn("alice").skey;
    EXPECT_EQ(Rets({codes[2]}), (std::vector<int>{0}));
    EXPECT_EQ(m_sim.DrawChances(m_skey), 1);
}

TEST_F(SimSessionFaultTest, AHandledNoAnswerOnceCodeIsActedOnThenLeftUnanswered) {
    const struct {
        const char* name;
        std::string code;
        int chances;  // of the session after the silent request
        int retAgain;
    } rows[] = {
        {"valid code redeemed in silence", DemoCodes()[1], 1, 103},
        {"unknown code refused in silence", "NOSUCH", 0, 104},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_sim.Stop();
        Options options;
        options.handledNoAnswerOnceCodes = {row.code};
        Start(options);
        FetchOptions impatient;
        impatient.cookie = "skey=" + m_skey;
        impatient.timeoutMs = 300;
        const Fetched first =
            Fetch("http://" + m_sim.HostPort() + simtest::ExchangeTarget(row.code), impatient);
        EXPECT_EQ(first.code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(first.headers, "");
        EXPECT_EQ(m_sim.DrawChances(m_skey), row.chances);
        EXPECT_EQ(Rets({row.code, DemoCodes()[2]}), (std::vector<int>{row.retAgain, 0}));
    }
}

TEST_F(SimSessionFaultTest, RedeemedCodesAreListedWithTheirAccountOnce) {
    Options options;
    options.tooFrequentEvery = 3;
    options.expireAfterCodes = 3;
    options.handledNoAnswerOnceCodes = {DemoCodes()[3]};
    Start(options);
    const std::vector<std::string>& codes = DemoCodes();
    const SignedIn bob = SignIn("bob");
    m_skey = bob.skey;
    // Used, unknown, too frequent and after the session's end: none of them is a redemption.
    EXPECT_EQ(Rets({codes[0], codes[0], codes[1], "NOSUCH", codes[1]}),
              (std::vector<int>{0, 103, 102, 104, 101}));
    const SignedIn alice = SignIn("alice");
    m_skey = alice.skey;
    FetchOptions impatient;
    impatient.cookie = "skey=" + m_skey;
    impatient.timeoutMs = 300;
    // Redeemed though never answered: the service knows it, the log cannot tell.
    EXPECT_EQ(
        Fetch("http://" + m_sim.HostPort() + simtest::ExchangeTarget(codes[3]), impatient).code,
        CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(Rets({codes[1], codes[1], codes[3]}), (std::vector<int>{102, 0, 103}));

    const std::vector<Redemption> redeemed = m_sim.Redemptions();
    ASSERT_EQ(redeemed.size(), 3u);
    const std::pair<std::string, std::string> expected[] = {
        {codes[0], "bob"}, {codes[3], "alice"}, {codes[1], "alice"}};
    for (size_t i = 0; i < redeemed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(redeemed[i].code, expected[i].first);
        EXPECT_EQ(redeemed[i].user, expected[i].second);
        EXPECT_EQ(redeemed[i].account, AccountOf(expected[i].second));
        if (i > 0) {
            EXPECT_LE(redeemed[i - 1].timeMs, redeemed[i].timeMs);
        }
    }
    EXPECT_EQ(redeemed[0].account, bob.uin);
    EXPECT_EQ(redeemed[2].account, alice.uin);

    const size_t logged = m_sim.Log().size();
    const Fetched json = Fetch("http://" + m_sim.HostPort() + "/__sim/redeemed");
    EXPECT_EQ(json.status, 200);
    EXPECT_NE(json.headers.find("application/json"), std::string::npos);
    const std::regex entry(
        R"re(\{"code":"([A-Z0-9]+)","user":"([a-z]+)","account":"(o\d{10})","timeMs":(\d+)\})re");
    std::vector<std::string> listed;
    for (auto it = std::sregex_iterator(json.body.begin(), json.body.end(), entry);
         it != std::sregex_iterator(); ++it) {
        listed.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{codes[0] + " bob " + bob.uin,
                                                 codes[3] + " alice " + alice.uin,
                                                 codes[1] + " alice " + alice.uin}))
        << json.body;
    // Asking changes nothing: it is not a request of the service's own.
    EXPECT_EQ(m_sim.Log().size(), logged);
}

TEST_F(SimSessionFaultTest, AHandledSilentRequestBlocksNothingAndStopEndsIt) {
    Options options;
    options.handledNoAnswerOnceCodes = {DemoCodes()[1]};
    Start(options);
    Fetched hung;
    std::thread client([&] {
        FetchOptions patient;
        patient.cookie = "skey=" + m_skey;
        patient.timeoutMs = 60000;
        hung =
            Fetch("http://" + m_sim.HostPort() + simtest::ExchangeTarget(DemoCodes()[1]), patient);
    });
    const bool arrived = simtest::WaitUntil([&] { return !m_sim.Log().empty(); });
    EXPECT_TRUE(arrived);
    if (arrived) {
        // Other connections are answered meanwhile, and the silent request's code is used.
        EXPECT_EQ(Rets({DemoCodes()[1], DemoCodes()[2]}), (std::vector<int>{103, 0}));
    }
    m_sim.Stop();
    client.join();
    // Ended by the stop, not by the client's time limit.
    EXPECT_NE(hung.code, CURLE_OK);
    EXPECT_NE(hung.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(hung.headers, "");
}

}  // namespace
}  // namespace promosim
