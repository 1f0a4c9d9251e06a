// The run record: which code got which answer and prize, kept in memory for the window's life.
#include "record/RunRecord.h"

namespace luckycode {

size_t RunRecord::Add(RunRecordEntry added) {
    const QString code = added.code;
    const bool unredeemed = added.unredeemed;
    m_entries.push_back(std::move(added));
    const size_t entry = m_entries.size() - 1;
    if (!code.isEmpty()) {
        if (!m_latest.contains(code)) m_order << code;
        Latest& latest = m_latest[code];
        m_unredeemedCount += int(unredeemed) - int(latest.unredeemed);
        latest = {entry, unredeemed};
    }
    return entry;
}

size_t RunRecord::AddCode(const QString& code, const QString& message, const QDateTime& time,
                          const QString& account) {
    RunRecordEntry entry;
    entry.time = time;
    entry.code = code;
    entry.message = message;
    entry.account = account;
    return Add(std::move(entry));
}

void RunRecord::AddListed(const QStringList& codes) {
    for (const QString& code : codes) {
        if (code.isEmpty() || m_latest.contains(code)) continue;
        m_order << code;
        m_latest.insert(code, {kNeverSent, true});
        ++m_unredeemedCount;
    }
}

void RunRecord::SetPrize(size_t entry, const QString& prize) {
    if (entry < m_entries.size()) m_entries[entry].prize = prize;
}

void RunRecord::AddManualDraw(const QString& prize, const QDateTime& time, const QString& account) {
    RunRecordEntry entry;
    entry.time = time;
    entry.prize = prize;
    entry.account = account;
    Add(std::move(entry));
}

void RunRecord::SetOutcome(size_t entry, const QString& outcome, bool unredeemed) {
    if (entry >= m_entries.size()) return;
    RunRecordEntry& changed = m_entries[entry];
    changed.outcome = outcome;
    changed.unredeemed = unredeemed;
    const auto latest = m_latest.find(changed.code);
    // Only a code's latest entry says whether it is still to be redeemed.
    if (latest == m_latest.end() || latest->entry != entry) return;
    m_unredeemedCount += int(unredeemed) - int(latest->unredeemed);
    latest->unredeemed = unredeemed;
}

void RunRecord::MarkEarlierRequest(const QString& code, EarlierRequest why) {
    if (why == EarlierRequest::None)
        m_earlier.remove(code);
    else if (!m_earlier.contains(code))
        m_earlier.insert(code, why);
}

std::optional<size_t> RunRecord::LatestEntryOf(const QString& code) const {
    const auto latest = m_latest.find(code);
    if (latest == m_latest.end() || latest->entry == kNeverSent) return std::nullopt;
    return latest->entry;
}

QStringList RunRecord::UnredeemedCodes() const {
    QStringList codes;
    for (const QString& code : m_order)
        if (m_latest.value(code).unredeemed) codes << code;
    return codes;
}

}  // namespace luckycode
