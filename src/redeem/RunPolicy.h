// What a run does after each answer: the plain run takes every answer as the code's last, the
// run with "自动重试" on sends again, waits or ends by the answer's outcome.
#pragma once

#include <chrono>
#include <vector>

#include "redeem/AdaptivePace.h"
#include "redeem/CodeListCheck.h"
#include "redeem/PauseClock.h"
#include "redeem/RetryBackOff.h"
#include "redeem/RunResults.h"

namespace luckycode {

struct NextStep {
    enum Kind {
        NextCode,       // the code is done; draw, then the next one
        SendAgainAt,    // the same code again after `wait`, and never sooner than the pace
        WaitForSignIn,  // the same code again once signed in anew
        TryOnceMore,    // the same code once more after the pace
        WaitForRegion,  // the same code again once the user says the region is bound
        // every further code would get the same answer: the same code again once another
        // account signs in (or the user presses on)
        WaitForOtherAccount,
    };
    Kind kind = NextCode;
    std::chrono::milliseconds wait{0};
    int tooFrequentInARow = 0;  // for SendAgainAt: how many "too frequent" answers in a row
    bool askFirst = false;      // for SendAgainAt: the user decides first whether to go on
};

// Asked by the run after every answer and every draw; it alone tells the two modes apart.
class RunPolicy {
public:
    virtual ~RunPolicy() = default;
    // The run's codes from the code box's lines, with what the check found in them.
    virtual CheckedCodeList Codes(const std::vector<Text>& lines) = 0;
    // Whether codes the account signed in redeemed before are left out of the run.
    virtual bool SkipsCodesDone() const { return false; }
    // Called once before each code's first request.
    virtual void StartCode() = 0;
    virtual NextStep AfterAnswer(const CodeResult& result) = 0;
    // NextCode, or WaitForSignIn: the same chance is drawn again once signed in anew.
    virtual NextStep AfterDraw(const RunDrawResult& result) = 0;
    // A stop ends every wait at once and nothing is sent after it; otherwise the stop is looked
    // at before each code's pace only, and a code under way finishes with its draw.
    virtual bool StopEndsWaits() const = 0;
    // A request or a draw goes to another account than the run's only when the user says so.
    virtual bool AsksAboutNewAccount() const = 0;
    // The run ends with a line that counts its codes.
    virtual bool CountsAtEnd() const = 0;
    // A pace the policy learns takes the place of the user's: none for the user's.
    virtual std::optional<std::chrono::milliseconds> LearnedPace() const { return std::nullopt; }
    // With a learned pace: when the next request may go (none: now).
    virtual std::optional<WaitClock::time_point> NextSendAt() const { return std::nullopt; }
    // A redemption request goes out now.
    virtual void Sending() {}
};

// Every line is sent as it is and every answer is the code's last; it never waits but for the
// pace.
class PlainPolicy : public RunPolicy {
public:
    CheckedCodeList Codes(const std::vector<Text>& lines) override;
    void StartCode() override {}
    NextStep AfterAnswer(const CodeResult&) override { return {}; }
    NextStep AfterDraw(const RunDrawResult&) override { return {}; }
    bool StopEndsWaits() const override { return false; }
    bool AsksAboutNewAccount() const override { return false; }
    bool CountsAtEnd() const override { return false; }
};

// "自动重试": empty and repeated lines are left out; too frequent goes again after the back-off
// (Retry-After honoured, doubling while it repeats across codes, the user asked after every
// `answersBeforeAsking` in a row), signed out waits for a sign-in (a draw too), no answer goes
// once more, a region not bound waits for the user, a limit waits for another account;
// everything else is the code's last answer.
//
// With a learned pace ("自动调速"), "too frequent" goes again once the learned pace allows, and
// the learned pace takes the place of the user's before every request.
class RetryPolicy : public RunPolicy {
public:
    // `clock` gives the jitter of each back-off and the time of each request. `learnFrom`: the
    // pace a learned pace starts at; none keeps the user's.
    RetryPolicy(const RetryTiming& timing, PauseClock& clock,
                std::optional<std::chrono::milliseconds> learnFrom = std::nullopt);
    CheckedCodeList Codes(const std::vector<Text>& lines) override;
    void StartCode() override { m_triedAgain = false; }
    NextStep AfterAnswer(const CodeResult& result) override;
    NextStep AfterDraw(const RunDrawResult& result) override;
    bool StopEndsWaits() const override { return true; }
    bool SkipsCodesDone() const override { return true; }
    bool AsksAboutNewAccount() const override { return true; }
    bool CountsAtEnd() const override { return true; }
    std::optional<std::chrono::milliseconds> LearnedPace() const override;
    std::optional<WaitClock::time_point> NextSendAt() const override;
    void Sending() override;

private:
    RetryTiming m_timing;
    PauseClock& m_clock;
    std::optional<AdaptivePace> m_learned;
    int m_tooFrequentInARow = 0;  // across codes: it is the service's state, not the code's
    bool m_triedAgain = false;
};

}  // namespace luckycode
