// What a run with "自动重试" on shows and asks in the window while it waits; the window
// implements it.
#pragma once

#include <optional>

#include "core/WaitWithEvents.h"
#include "redeem/RunResults.h"

namespace luckycode {

// Called on the window's thread. An answer to a question comes back through
// RunSignals::Answer; the run waits for it with events flowing.
class RunPrompts {
public:
    virtual ~RunPrompts() = default;
    // When the run goes on (none: nothing is awaited any more).
    virtual void ShowResumeTime(std::optional<WaitClock::time_point> at) = 0;
    // Brings the sign-in of the embedded browser to the front.
    virtual void ShowSignIn() = 0;
    // Whether to go on after `inARow` "too frequent" answers in a row.
    virtual void AskToGoOn(int inARow) = 0;
    // Whether the codes still to go (and, for `wait.forDraw`, the draw of `wait.code`'s
    // chance) may go to `wait.account`, signed in in place of `wait.previousAccount`.
    virtual void AskAboutAccount(const RunWait& wait) = 0;
    // Takes the open question away: the run ended or was stopped first.
    virtual void CloseQuestion() = 0;
};

// For a run that never waits: nothing to show.
class NoPrompts : public RunPrompts {
public:
    void ShowResumeTime(std::optional<WaitClock::time_point>) override {}
    void ShowSignIn() override {}
    void AskToGoOn(int) override {}
    void AskAboutAccount(const RunWait&) override {}
    void CloseQuestion() override {}
};

}  // namespace luckycode
