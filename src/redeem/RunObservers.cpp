// Several observers of one run, each told every step in turn.
#include "redeem/RunObservers.h"

#include <algorithm>

namespace luckycode {

// Passes each step of a run on to a list of observers, by direct calls in list order, so the run
// needs to know only one. The constructor drops null pointers once, which is why the methods call
// through without a test. The list does not change after that, and an exception from one observer
// would keep the step from those behind it.
RunObservers::RunObservers(std::vector<RunObserver*> observers)
    : m_observers(std::move(observers)) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), nullptr),
                      m_observers.end());
}

void RunObservers::RunStarted(const CheckedCodeList& list) {
    for (RunObserver* observer : m_observers) observer->RunStarted(list);
}

// An empty request is passed on too: it is how observers learn that no answer is awaited any more.
void RunObservers::Awaiting(const std::optional<RunRequest>& request) {
    for (RunObserver* observer : m_observers) observer->Awaiting(request);
}

void RunObservers::CodeAnswered(const CodeResult& result) {
    for (RunObserver* observer : m_observers) observer->CodeAnswered(result);
}

void RunObservers::DrawAnswered(const RunDrawResult& result) {
    for (RunObserver* observer : m_observers) observer->DrawAnswered(result);
}

void RunObservers::DrawNotSent(size_t index, const Text& code, const Text& account) {
    for (RunObserver* observer : m_observers) observer->DrawNotSent(index, code, account);
}

void RunObservers::WaitStarted(const RunWait& wait) {
    for (RunObserver* observer : m_observers) observer->WaitStarted(wait);
}

void RunObservers::WaitEnded(const RunWait& wait, WaitEnding ending) {
    for (RunObserver* observer : m_observers) observer->WaitEnded(wait, ending);
}

void RunObservers::Progressed(const RunProgress& progress) {
    for (RunObserver* observer : m_observers) observer->Progressed(progress);
}

// RunAlerts does not override this step but RunNotices does, and as a member of the list it hears
// of a new pace only through this call.
void RunObservers::PaceChanged(std::chrono::milliseconds pace) {
    for (RunObserver* observer : m_observers) observer->PaceChanged(pace);
}

void RunObservers::RunEnded(const RunSummary& summary) {
    for (RunObserver* observer : m_observers) observer->RunEnded(summary);
}

}  // namespace luckycode
