// What a run does after each answer.
#include "redeem/RunPolicy.h"

#include <algorithm>

#include "redeem/CodeListCheck.h"

namespace luckycode {

CheckedCodeList PlainPolicy::Codes(const std::vector<Text>& lines) {
    return PlainCodeList(lines);
}

RetryPolicy::RetryPolicy(const RetryTiming& timing, PauseClock& clock,
                         std::optional<std::chrono::milliseconds> learnFrom)
    : m_timing(timing), m_clock(clock) {
    if (learnFrom) m_learned.emplace(*learnFrom, timing.longestWait);
}

std::optional<std::chrono::milliseconds> RetryPolicy::LearnedPace() const {
    if (!m_learned) return std::nullopt;
    return m_learned->Pace();
}

std::optional<WaitClock::time_point> RetryPolicy::NextSendAt() const {
    if (!m_learned) return std::nullopt;
    return m_learned->NextSendAt();
}

void RetryPolicy::Sending() {
    if (m_learned) m_learned->Sent(m_clock.Now());
}

CheckedCodeList RetryPolicy::Codes(const std::vector<Text>& lines) {
    return CheckCodeList(lines);
}

NextStep RetryPolicy::AfterDraw(const RunDrawResult& result) {
    // The chance belongs to the account: it is drawn once the user has signed in again.
    if (result.signedOut) return {NextStep::WaitForSignIn};
    return {};
}

NextStep RetryPolicy::AfterAnswer(const CodeResult& result) {
    const CodeOutcome outcome = result.answer.outcome;
    if (outcome != CodeOutcome::TooFrequent) m_tooFrequentInARow = 0;
    // An answer without one says nothing of the service's pace.
    if (m_learned && outcome != CodeOutcome::TooFrequent && outcome != CodeOutcome::NoAnswer)
        m_learned->Accepted();
    switch (outcome) {
        case CodeOutcome::TooFrequent: {
            ++m_tooFrequentInARow;
            NextStep next;
            next.kind = NextStep::SendAgainAt;
            if (m_learned) {
                // No wait of its own: the run's pace, the learned one, holds the code back, a
                // Retry-After in it.
                std::optional<std::chrono::milliseconds> retryAfter = result.retryAfter;
                if (retryAfter) retryAfter = std::min(*retryAfter, m_timing.longestRetryAfter);
                m_learned->Refused(m_clock.Now(), retryAfter);
            } else {
                next.wait = TooFrequentWait(m_timing, m_tooFrequentInARow, result.retryAfter,
                                            m_clock.Random());
            }
            next.tooFrequentInARow = m_tooFrequentInARow;
            // Every so many in a row the user decides (0: never asked).
            next.askFirst = m_timing.answersBeforeAsking > 0 &&
                            m_tooFrequentInARow % m_timing.answersBeforeAsking == 0;
            return next;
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
