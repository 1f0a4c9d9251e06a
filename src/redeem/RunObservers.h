// Several observers of one run, each told every step in turn.
#pragma once

#include <vector>

#include "redeem/RunResults.h"

namespace luckycode {

// Tells each of `observers` every step, in their order; a null one is left out. They must
// outlive it.
class RunObservers : public RunObserver {
public:
    explicit RunObservers(std::vector<RunObserver*> observers);

    void RunStarted(const CheckedCodeList& list) override;
    void Awaiting(const std::optional<RunRequest>& request) override;
    void CodeAnswered(const CodeResult& result) override;
    void DrawAnswered(const RunDrawResult& result) override;
    void DrawNotSent(size_t index, const Text& code, const Text& account) override;
    void WaitStarted(const RunWait& wait) override;
    void WaitEnded(const RunWait& wait, WaitEnding ending) override;
    void Progressed(const RunProgress& progress) override;
    void PaceChanged(std::chrono::milliseconds pace) override;
    void RunEnded(const RunSummary& summary) override;

private:
    std::vector<RunObserver*> m_observers;
};

}  // namespace luckycode
