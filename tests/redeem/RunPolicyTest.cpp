// What each policy does after each outcome, from one table.
#include <gtest/gtest.h>

#include "redeem/RunPolicy.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

CodeResult Answer(CodeOutcome outcome, std::optional<milliseconds> retryAfter = std::nullopt) {
    CodeResult result;
    result.answer.outcome = outcome;
    result.retryAfter = retryAfter;
    return result;
}

TEST(RunPolicyTest, TheRetryingPolicyActsOnEachOutcome) {
    using O = CodeOutcome;
    struct Step {
        CodeResult answer;
        NextStep::Kind next;
        milliseconds wait;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;  // one code's answers in turn
    } rows[] = {
        {"redeemed", {{Answer(O::Redeemed), NextStep::NextCode, {}}}},
        {"refused", {{Answer(O::Refused), NextStep::NextCode, {}}}},
        {"unknown wording is not sent again", {{Answer(O::Unknown), NextStep::NextCode, {}}}},
        {"maybe redeemed is not sent again", {{Answer(O::MaybeRedeemed), NextStep::NextCode, {}}}},
        {"limit waits for another account",
         {{Answer(O::LimitReached), NextStep::WaitForOtherAccount, {}}}},
        {"region not bound waits for the user",
         {{Answer(O::RegionNotBound), NextStep::WaitForRegion, {}},
          {Answer(O::Redeemed), NextStep::NextCode, {}}}},
        {"signed out waits for a sign-in, each time",
         {{Answer(O::SignedOut), NextStep::WaitForSignIn, {}},
          {Answer(O::SignedOut), NextStep::WaitForSignIn, {}},
          {Answer(O::Redeemed), NextStep::NextCode, {}}}},
        {"no answer: once more, then done",
         {{Answer(O::NoAnswer), NextStep::TryOnceMore, {}},
          {Answer(O::NoAnswer), NextStep::NextCode, {}}}},
        {"too frequent: a minute, doubling",
         {{Answer(O::TooFrequent), NextStep::SendAgainAt, seconds(60)},
          {Answer(O::TooFrequent), NextStep::SendAgainAt, seconds(120)},
          {Answer(O::Redeemed), NextStep::NextCode, {}}}},
        {"too frequent with Retry-After: as given",
         {{Answer(O::TooFrequent, seconds(3)), NextStep::SendAgainAt, seconds(3)},
          {Answer(O::TooFrequent, seconds(3)), NextStep::SendAgainAt, seconds(6)}}},
        {"another answer between resets the doubling",
         {{Answer(O::TooFrequent), NextStep::SendAgainAt, seconds(60)},
          {Answer(O::SignedOut), NextStep::WaitForSignIn, {}},
          {Answer(O::TooFrequent), NextStep::SendAgainAt, seconds(60)}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RetryPolicy policy(RetryTiming{}, [] { return 0.0; });
        policy.StartCode();
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const NextStep next = policy.AfterAnswer(row.steps[i].answer);
            EXPECT_EQ(next.kind, row.steps[i].next);
            if (next.kind == NextStep::SendAgainAt) {
                EXPECT_EQ(next.wait, row.steps[i].wait);
            }
        }
    }
    EXPECT_TRUE(RetryPolicy(RetryTiming{}, [] { return 0.0; }).DrawsAgainAfterSignIn());
}

// The second try after no answer belongs to one code: the next code gets its own.
TEST(RunPolicyTest, EachCodeGetsItsOwnSecondTry) {
    RetryPolicy policy(RetryTiming{}, [] { return 0.0; });
    for (int code = 0; code < 3; ++code) {
        SCOPED_TRACE(code);
        policy.StartCode();
        EXPECT_EQ(policy.AfterAnswer(Answer(CodeOutcome::NoAnswer)).kind, NextStep::TryOnceMore);
        EXPECT_EQ(policy.AfterAnswer(Answer(CodeOutcome::NoAnswer)).kind, NextStep::NextCode);
    }
}

TEST(RunPolicyTest, ThePlainPolicyTakesEveryAnswerAsTheLast) {
    PlainPolicy policy;
    for (const CodeOutcome outcome :
         {CodeOutcome::TooFrequent, CodeOutcome::SignedOut, CodeOutcome::NoAnswer,
          CodeOutcome::LimitReached, CodeOutcome::RegionNotBound, CodeOutcome::Unknown}) {
        EXPECT_EQ(policy.AfterAnswer(Answer(outcome)).kind, NextStep::NextCode);
    }
    EXPECT_FALSE(policy.DrawsAgainAfterSignIn());
}

}  // namespace
}  // namespace luckycode
