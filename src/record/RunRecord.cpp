// The run record: which code got which answer and prize, kept in memory for the window's life.
#include "record/RunRecord.h"

namespace luckycode {

namespace {

bool SaysRedeemed(const QString& outcome) {
    const std::optional<CodeOutcome> known = OutcomeOfCell(outcome);
    return known == CodeOutcome::Redeemed || known == CodeOutcome::AlreadyRedeemed;
}

}  // namespace

std::optional<CodeOutcome> OutcomeOfCell(const QString& cell) {
    // Each name once: a long file's resume reads a cell per row.
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (const OutcomeKind& kind : kOutcomeKinds) all.push_back(QString::fromUtf8(kind.name));
        return all;
    }();
    for (size_t i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (cell.startsWith(name) && (cell.size() == name.size() || cell[name.size()] == u'（'))
            return kOutcomeKinds[i].outcome;
    }
    return std::nullopt;
}

void RunRecord::Count(const RunRecordEntry& entry, int sign) {
    CodeState& state = m_codes[entry.code];
    const bool wasOwed = state.doneEntries == 0;
    if (!entry.unredeemed) state.doneEntries += sign;
    const bool owed = state.doneEntries == 0;
    m_unredeemedCount += int(owed) - int(wasOwed);
    if (sign > 0 && SaysRedeemed(entry.outcome) && !state.redeemedBy.contains(entry.account))
        state.redeemedBy << entry.account;
}

size_t RunRecord::Add(RunRecordEntry added) {
    m_entries.push_back(std::move(added));
    const size_t entry = m_entries.size() - 1;
    const RunRecordEntry& stored = m_entries[entry];
    if (!stored.code.isEmpty()) {
        if (!m_codes.contains(stored.code)) {
            m_order << stored.code;
            ++m_unredeemedCount;  // owed until an entry says otherwise
        }
        Count(stored, 1);
        m_codes[stored.code].latest = entry;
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
        if (code.isEmpty() || m_codes.contains(code)) continue;
        m_order << code;
        m_codes.insert(code, {});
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
    if (changed.code.isEmpty()) {
        changed.outcome = outcome;
        changed.unredeemed = unredeemed;
        return;
    }
    Count(changed, -1);
    changed.outcome = outcome;
    changed.unredeemed = unredeemed;
    Count(changed, 1);
}

void RunRecord::MarkEarlierRequest(const QString& code, EarlierRequest why) {
    if (why == EarlierRequest::None)
        m_earlier.remove(code);
    else if (!m_earlier.contains(code))
        m_earlier.insert(code, why);
}

std::optional<size_t> RunRecord::LatestEntryOf(const QString& code) const {
    const auto state = m_codes.find(code);
    if (state == m_codes.end() || state->latest == kNeverSent) return std::nullopt;
    return state->latest;
}

bool RunRecord::RedeemedBy(const QString& code, const QString& account) const {
    const auto state = m_codes.find(code);
    return state != m_codes.end() && state->redeemedBy.contains(account);
}

QStringList RunRecord::UnredeemedCodes() const {
    QStringList codes;
    for (const QString& code : m_order)
        if (m_codes.value(code).doneEntries == 0) codes << code;
    return codes;
}

}  // namespace luckycode
