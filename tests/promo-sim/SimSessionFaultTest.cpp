// promo-sim's pacing and session faults for unattended runs: throttling with Retry-After,
// sessions that end after some codes or on request, and a code that fails once unanswered.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace promosim
