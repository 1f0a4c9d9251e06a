// A progress file's rows put back into the window's record.
#include "record/ProgressResume.h"

#include <algorithm>

#include "record/RunRecord.h"
#include "redeem/CodeOutcome.h"

namespace luckycode {

namespace {

bool LeavesUnredeemed(const QString& outcomeText) {
    const std::optional<CodeOutcome> outcome = OutcomeOfCell(outcomeText);
    // A cell no outcome's name starts is nothing known: the code stays to be redeemed.
    return !outcome || LeavesCodeUnredeemed(*outcome);
}

}  // namespace

ResumedProgress ReplayProgress(const ProgressFileContents& contents, RunRecord& record) {
    ProgressReplay replay(contents, record);
    while (!replay.Step(contents.rows.size())) {
    }
    return replay.Finish();
}

ProgressReplay::ProgressReplay(const ProgressFileContents& contents, RunRecord& record)
    : m_contents(contents), m_record(record) {
    for (const RunRecordEntry& entry : record.Entries())
        m_known.insert(ProgressRowKey(
            {entry.code.isEmpty() ? ProgressEvent::ManualDraw : ProgressEvent::Answered, entry}));
}

bool ProgressReplay::Step(size_t rows) {
    const size_t end = std::min(m_contents.rows.size(), m_next + rows);
    for (; m_next < end; ++m_next) Replay(m_contents.rows[m_next]);
    return m_next == m_contents.rows.size();
}

void ProgressReplay::Replay(const ProgressRow& progressRow) {
    const auto known = [&](const ProgressRow& candidate) {
        return !m_known.isEmpty() && m_known.contains(ProgressRowKey(candidate));
    };
    const RunRecordEntry& row = progressRow.entry;
    switch (progressRow.event) {
        case ProgressEvent::Listed:
            m_record.AddListed({row.code});
            break;
        case ProgressEvent::Sending:
            if (!m_ordered.contains(row.code)) {
                m_ordered.insert(row.code);
                m_order << row.code;
            }
            m_onItsWay.insert(row.code, progressRow);
            break;
        case ProgressEvent::Answered: {
            m_onItsWay.remove(row.code);
            if (known(progressRow)) break;
            RunRecordEntry answered = row;
            answered.prize.clear();  // its draw's row brings the prize
            answered.unredeemed = LeavesUnredeemed(row.outcome);
            m_record.Add(std::move(answered));
            const std::optional<CodeOutcome> outcome = OutcomeOfCell(row.outcome);
            // As the run does: a redeemed code leaves no doubt behind.
            if (outcome == CodeOutcome::Redeemed)
                m_record.MarkEarlierRequest(row.code, EarlierRequest::None);
            // A maybe redeemed code stays in doubt: the service may count it already, and its
            // next "used" is no refusal. The window's first reason stays if it has one.
            if (outcome == CodeOutcome::MaybeRedeemed)
                m_record.MarkEarlierRequest(row.code, EarlierRequest::Unanswered);
            break;
        }
        case ProgressEvent::Draw:
            if (const std::optional<size_t> entry = m_record.LatestEntryOf(row.code))
                m_record.SetPrize(*entry, row.prize);
            break;
        case ProgressEvent::ManualDraw:
            if (!known(progressRow)) m_record.Add(row);
            break;
        case ProgressEvent::MaybeArrived:
            m_record.MarkEarlierRequest(row.code, EarlierRequestOfText(row.outcome));
            break;
    }
}

ResumedProgress ProgressReplay::Finish() {
    ResumedProgress resumed;
    for (const QString& code : m_order) {
        if (!m_onItsWay.contains(code)) continue;
        RunRecordEntry unanswered;
        unanswered.time = m_onItsWay[code].entry.time;
        unanswered.code = code;
        unanswered.outcome = QStringLiteral("无应答（工具退出时还在等待应答）");
        unanswered.unredeemed = true;
        unanswered.account = m_onItsWay[code].entry.account;
        if (m_known.isEmpty() ||
            !m_known.contains(ProgressRowKey({ProgressEvent::Answered, unanswered})))
            m_record.Add(std::move(unanswered));
        m_record.MarkEarlierRequest(code, EarlierRequest::Unanswered);
        resumed.unanswered << code;
    }
    resumed.left = m_record.UnredeemedCount();
    resumed.done = m_record.CodeCount() - resumed.left;
    return resumed;
}

}  // namespace luckycode
