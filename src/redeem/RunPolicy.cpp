// What a run does after each answer.
#include "redeem/RunPolicy.h"

#include <utility>

namespace luckycode {

RetryPolicy::RetryPolicy(const RetryTiming& timing, std::function<double()> random)
    : m_timing(timing), m_random(std::move(random)) {}

NextStep RetryPolicy::AfterAnswer(const CodeResult& result) {
    const CodeOutcome outcome = result.answer.outcome;
    if (outcome != CodeOutcome::TooFrequent) m_tooFrequentInARow = 0;
    switch (outcome) {
        case CodeOutcome::TooFrequent: {
            ++m_tooFrequentInARow;
            const auto wait =
                TooFrequentWait(m_timing, m_tooFrequentInARow, result.retryAfter, m_random());
            return {NextStep::SendAgainAt, wait, m_tooFrequentInARow};
        }
        case CodeOutcome::SignedOut:
            return {NextStep::WaitForSignIn};
        case CodeOutcome::NoAnswer:
            if (m_triedAgain) return {};
            m_triedAgain = true;
            return {NextStep::TryOnceMore};
        case CodeOutcome::RegionNotBound:
            return {NextStep::WaitForRegion};
        case CodeOutcome::LimitReached:
            return {NextStep::WaitForOtherAccount};
        default:
            return {};
    }
}

}  // namespace luckycode
