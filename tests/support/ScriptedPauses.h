// A run's pauses and prompts scripted by a test: no pause is slept through, and each prompt is
// the test's to answer.
#pragma once

#include <functional>
#include <optional>

#include "redeem/PauseClock.h"
#include "redeem/RunPrompts.h"

namespace luckycode::testing {

// Time stands still but for what `wait` does with it; `random` is the jitter's source.
class ScriptedClock : public PauseClock {
public:
    using WaitStep = std::function<WaitEnd(const std::function<bool()>& done,
                                           std::optional<WaitClock::time_point> until)>;

    std::function<double()> random = [] { return 0.0; };
    WaitStep wait;
    WaitClock::time_point time{};

    WaitClock::time_point Now() override { return time; }
    double Random() override { return random(); }
    WaitEnd Wait(const std::function<bool()>& done, std::optional<WaitClock::time_point> until,
                 const std::shared_ptr<WaitWaker>&) override {
        return wait(done, until);
    }
};

// Each prompt calls the test's function when it set one.
class ScriptedPrompts : public RunPrompts {
public:
    std::function<void(std::optional<WaitClock::time_point> at)> showResumeTime;
    std::function<void()> showSignIn;
    std::function<void(int inARow)> askToGoOn;
    std::function<void(const RunWait& wait)> askAboutAccount;
    int questionsClosed = 0;

    void ShowResumeTime(std::optional<WaitClock::time_point> at) override {
        if (showResumeTime) showResumeTime(at);
    }
    void ShowSignIn() override {
        if (showSignIn) showSignIn();
    }
    void AskToGoOn(int inARow) override {
        if (askToGoOn) askToGoOn(inARow);
    }
    void AskAboutAccount(const RunWait& wait) override {
        if (askAboutAccount) askAboutAccount(wait);
    }
    void CloseQuestion() override { ++questionsClosed; }
};

}  // namespace luckycode::testing
