// A progress file's rows put back into the window's record.
#include "record/ProgressResume.h"

#include <QHash>
#include <QSet>

#include "record/RunRecord.h"
#include "redeem/CodeOutcome.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

bool LeavesUnredeemed(const QString& outcomeText) {
    const std::optional<CodeOutcome> outcome = OutcomeOfText(QStringToGbk(outcomeText));
    // A cell no outcome's name starts is nothing known: the code stays to be redeemed.
    return !outcome || LeavesCodeUnredeemed(*outcome);
}

}  // namespace

ResumedProgress ReplayProgress(const ProgressFileContents& contents, RunRecord& record) {
    // The entries the record holds already, from this file or another: none comes twice.
    QSet<QString> known;
    for (const RunRecordEntry& entry : record.Entries())
        known.insert(ProgressRowKey(
            {entry.code.isEmpty() ? ProgressEvent::ManualDraw : ProgressEvent::Answered, entry}));
    // Each code's redemption on its way, until its result row comes; each code once.
    QHash<QString, ProgressRow> onItsWay;
    QStringList order;
    QSet<QString> ordered;
    for (const ProgressRow& progressRow : contents.rows) {
        const RunRecordEntry& row = progressRow.entry;
        switch (progressRow.event) {
            case ProgressEvent::Listed:
                record.AddListed({row.code});
                break;
            case ProgressEvent::Sending:
                if (!ordered.contains(row.code)) {
                    ordered.insert(row.code);
                    order << row.code;
                }
                onItsWay.insert(row.code, progressRow);
                break;
            case ProgressEvent::Answered: {
                onItsWay.remove(row.code);
                if (known.contains(ProgressRowKey(progressRow))) break;
                RunRecordEntry answered = row;
                answered.prize.clear();  // its draw's row brings the prize
                answered.unredeemed = LeavesUnredeemed(row.outcome);
                record.Add(std::move(answered));
                const std::optional<CodeOutcome> outcome = OutcomeOfText(QStringToGbk(row.outcome));
                // As the run does: a redeemed code leaves no doubt behind.
                if (outcome == CodeOutcome::Redeemed)
                    record.MarkEarlierRequest(row.code, EarlierRequest::None);
                // A maybe redeemed code stays in doubt: the service may count it already, and
                // its next "used" is no refusal. The window's first reason stays if it has one.
                if (outcome == CodeOutcome::MaybeRedeemed)
                    record.MarkEarlierRequest(row.code, EarlierRequest::Unanswered);
                break;
            }
            case ProgressEvent::Draw:
                if (const std::optional<size_t> entry = record.LatestEntryOf(row.code))
                    record.SetPrize(*entry, row.prize);
                break;
            case ProgressEvent::ManualDraw:
                if (!known.contains(ProgressRowKey(progressRow))) record.Add(row);
                break;
            case ProgressEvent::MaybeArrived:
                record.MarkEarlierRequest(row.code, EarlierRequestOfText(row.outcome));
                break;
        }
    }
    ResumedProgress resumed;
    for (const QString& code : order) {
        if (!onItsWay.contains(code)) continue;
        RunRecordEntry unanswered;
        unanswered.time = onItsWay[code].entry.time;
        unanswered.code = code;
        unanswered.outcome = QStringLiteral("无应答（工具退出时还在等待应答）");
        unanswered.unredeemed = true;
        unanswered.account = onItsWay[code].entry.account;
        if (!known.contains(ProgressRowKey({ProgressEvent::Answered, unanswered})))
            record.Add(std::move(unanswered));
        record.MarkEarlierRequest(code, EarlierRequest::Unanswered);
        resumed.unanswered << code;
    }
    resumed.left = record.UnredeemedCount();
    resumed.done = record.CodeCount() - resumed.left;
    return resumed;
}

}  // namespace luckycode
