// What a run does after each answer: the plain run takes every answer as the code's last, the
// run with "自动重试" on sends again, waits or ends by the answer's outcome.
#pragma once

#include <chrono>
#include <functional>

#include "redeem/RetryBackOff.h"
#include "redeem/RunResults.h"

namespace luckycode {

struct NextStep {
    enum Kind {
        NextCode,       // the code is done; draw, then the next one
        SendAgainAt,    // the same code again after `wait`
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
};

class RunPolicy {
public:
    virtual ~RunPolicy() = default;
    // Called once before each code's first request.
    virtual void StartCode() = 0;
    virtual NextStep AfterAnswer(const CodeResult& result) = 0;
    // Whether a draw answered "signed out" is made again after signing in anew.
    virtual bool DrawsAgainAfterSignIn() const = 0;
};

// Every answer is the code's last, as the exchange button has always done.
class PlainPolicy : public RunPolicy {
public:
    void StartCode() override {}
    NextStep AfterAnswer(const CodeResult&) override { return {}; }
    bool DrawsAgainAfterSignIn() const override { return false; }
};

// "自动重试": too frequent goes again after the back-off (Retry-After honoured, doubling while
// it repeats across codes), signed out waits for a sign-in, no answer goes once more, a region
// not bound waits for the user, a limit waits for another account; everything else is the
// code's last answer.
class RetryPolicy : public RunPolicy {
public:
    // `random` gives [0, 1], the jitter of each back-off.
    RetryPolicy(const RetryTiming& timing, std::function<double()> random);
    void StartCode() override { m_triedAgain = false; }
    NextStep AfterAnswer(const CodeResult& result) override;
    bool DrawsAgainAfterSignIn() const override { return true; }

private:
    RetryTiming m_timing;
    std::function<double()> m_random;
    int m_tooFrequentInARow = 0;  // across codes: it is the service's state, not the code's
    bool m_triedAgain = false;
};

}  // namespace luckycode
