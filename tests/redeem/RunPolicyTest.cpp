// What each policy does after each outcome, from one table.
#include <gtest/gtest.h>

#include "redeem/RunPolicy.h"
#include "support/ScriptedPauses.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Hands made-up answers straight to the policies and checks the step each one returns; nothing is
// sent and no time passes. The retrying policy remembers earlier answers, so a test calls
// StartCode first and then AfterAnswer once per answer, in order. Its random source is fixed at
// 0.0, which leaves the waits without jitter and lets them be compared exactly.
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
        testing::ScriptedClock clock;
        RetryPolicy policy(RetryTiming{}, clock);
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
}

RunDrawResult Draw(bool signedOut) {
    RunDrawResult result;
    result.signedOut = signedOut;
    return result;
}

// Only the retrying run draws a chance again once signed in anew, leaves lines out, ends its
// waits at a stop, asks about another account and counts its codes at the end.
TEST(RunPolicyTest, TheModesDifferInTheirDrawsListsStopsAccountsAndEndLine) {
    testing::ScriptedClock clock;
    RetryPolicy retrying(RetryTiming{}, clock);
    PlainPolicy plain;
    EXPECT_EQ(retrying.AfterDraw(Draw(true)).kind, NextStep::WaitForSignIn);
    EXPECT_EQ(retrying.AfterDraw(Draw(false)).kind, NextStep::NextCode);
    EXPECT_EQ(plain.AfterDraw(Draw(true)).kind, NextStep::NextCode);

    const std::vector<Text> lines = {"A1B2C3", "", "A1B2C3", "d4e5f6", "B2C3D4"};
    const CheckedCodeList retried = retrying.Codes(lines);
    EXPECT_EQ(retried.codes, (std::vector<Text>{"A1B2C3", "B2C3D4"}));
    EXPECT_EQ(retried.repeated, 1);
    EXPECT_EQ(retried.empty, 1);
    EXPECT_EQ(retried.unlikeCodes, (std::vector<std::pair<int, Text>>{{4, "d4e5f6"}}));
    EXPECT_TRUE(retrying.SkipsCodesDone());
    // The plain run sends its list as it stands, naming what looks like no code.
    const CheckedCodeList plainList = plain.Codes(lines);
    EXPECT_EQ(plainList.codes, lines);
    EXPECT_EQ(plainList.repeated, 0);
    EXPECT_EQ(plainList.unlikeCodes, (std::vector<std::pair<int, Text>>{{4, "d4e5f6"}}));
    EXPECT_TRUE(plainList.unlikeCodesSent);
    EXPECT_FALSE(plain.SkipsCodesDone());

    EXPECT_TRUE(retrying.StopEndsWaits());
    EXPECT_TRUE(retrying.AsksAboutNewAccount());
    EXPECT_TRUE(retrying.CountsAtEnd());
    EXPECT_FALSE(plain.StopEndsWaits());
    EXPECT_FALSE(plain.AsksAboutNewAccount());
    EXPECT_FALSE(plain.CountsAtEnd());
}

// The user is asked at every so many "too frequent" answers in a row, across codes, and never
// when that number is 0.
TEST(RunPolicyTest, TheUserIsAskedAtEverySoManyTooFrequentAnswers) {
    const struct {
        const char* name;
        int answersBeforeAsking;
        std::vector<int> askedAt;  // which answers in a row (from 1) ask first
    } rows[] = {
        {"every sixth", 6, {6, 12}},
        {"every one", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"never", 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::ScriptedClock clock;
        RetryTiming timing;
        timing.answersBeforeAsking = row.answersBeforeAsking;
        RetryPolicy policy(timing, clock);
        std::vector<int> asked;
        for (int i = 1; i <= 12; ++i) {
            // A new code after the sixth: the count goes on, it is the service's state.
            if (i == 7) policy.StartCode();
            const NextStep next = policy.AfterAnswer(Answer(CodeOutcome::TooFrequent));
            EXPECT_EQ(next.tooFrequentInARow, i);
            if (next.askFirst) asked.push_back(i);
        }
        EXPECT_EQ(asked, row.askedAt);
    }
}

// The second try after no answer belongs to one code: the next code gets its own.
TEST(RunPolicyTest, EachCodeGetsItsOwnSecondTry) {
    testing::ScriptedClock clock;
    RetryPolicy policy(RetryTiming{}, clock);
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
}

}  // namespace
}  // namespace luckycode
