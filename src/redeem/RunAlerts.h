// What of a run calls for a user who has left the window, and in which words: its end, a pause
// that waits for them, a long wait, a request that ran into its time limit.
#pragma once

#include <chrono>
#include <functional>

#include "redeem/RunResults.h"

namespace luckycode {

enum class AlertKind {
    Ended,     // the run is over
    Paused,    // the run waits for the user: a sign-in, the region, another account, a question
    LongWait,  // the run waits longer than kLongWait before it goes on by itself
    NoAnswer,  // a request ran into its time limit
};

// One alert: a short title and one line that says what happened (GBK, no line end).
struct RunAlert {
    AlertKind kind = AlertKind::Ended;
    Text title;
    Text body;
};

// A wait longer than this is told when it begins; a shorter one is over before anyone comes back.
inline constexpr std::chrono::minutes kLongWait{1};

// Told every step of one run, hands `tell` an alert for each step that calls for the user:
// the end (the end line of a retrying run, the last code of a plain one), each pause for the
// user, each wait longer than kLongWait, and the first request of the run with no answer in its
// time limit. It decides nothing about when or whether they are shown. Lives for one run.
class RunAlerts : public RunObserver {
public:
    explicit RunAlerts(std::function<void(const RunAlert&)> tell) : m_tell(std::move(tell)) {}

    void RunStarted(const CheckedCodeList& list) override;
    void Awaiting(const std::optional<RunRequest>&) override {}
    void CodeAnswered(const CodeResult& result) override;
    void DrawAnswered(const RunDrawResult&) override {}
    void DrawNotSent(size_t, const Text&, const Text&) override {}
    void WaitStarted(const RunWait& wait) override;
    void WaitEnded(const RunWait&, WaitEnding) override {}
    void Progressed(const RunProgress& progress) override;
    void RunEnded(const RunSummary& summary) override;

private:
    std::function<void(const RunAlert&)> m_tell;
    size_t m_total = 0;
    size_t m_done = 0;
    Text m_lastCode;  // the code answered last
    bool m_timeOutTold = false;
};

}  // namespace luckycode
