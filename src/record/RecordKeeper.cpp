// The record sink of the window's runs.
#include "record/RecordKeeper.h"

#include <QDateTime>
#include <QStringList>

#include "record/ProgressLog.h"
#include "record/RunRecord.h"
#include "redeem/RunNotices.h"
#include "text/CodePages.h"

namespace luckycode {

RecordKeeper::RecordKeeper(RunRecord& record, ProgressLog& progress, const bool& keeping,
                           std::function<void()> changed)
    : m_record(record), m_progress(progress), m_keeping(keeping), m_changed(std::move(changed)) {}

void RecordKeeper::Listed(const std::vector<Text>& codes) {
    if (!m_keeping) return;
    QStringList listed;
    for (const Text& code : codes) listed << GbkToQString(code);
    m_record.AddListed(listed);
    m_progress.Listed(listed);
    m_changed();
}

bool RecordKeeper::Sending(const RunRequest& request) {
    // A redemption on its way is on the disk before it goes: after a crash its code is known to
    // have been sent, with no answer seen.
    if (!m_progress.ReadyForRequest()) return false;
    if (!request.draw) m_progress.Sending(GbkToQString(request.code));
    return m_progress.Writable();
}

size_t RecordKeeper::CodeAnswered(const CodeResult& result) {
    const QString code = GbkToQString(result.code);
    // The window remembers, across runs, a request that may have reached the service unseen,
    // until the code is redeemed: then a later "used" is this window's own doing.
    if (const EarlierRequest why = MayHaveArrivedUnseen(result.answer.outcome, result.sentTwice);
        why != EarlierRequest::None || result.answer.outcome == CodeOutcome::Redeemed) {
        m_record.MarkEarlierRequest(code, why);
        m_progress.MaybeArrived(code, why);
    }
    if (!m_keeping) return m_record.Entries().size();
    RunRecordEntry answered;
    answered.time = QDateTime::currentDateTime();
    answered.code = code;
    answered.message = GbkToQString(result.message);
    answered.outcome = GbkToQString(OutcomeText(result.answer));
    answered.unredeemed = LeavesCodeUnredeemed(result.answer.outcome);
    answered.account = GbkToQString(result.account);
    const size_t entry = m_record.Add(std::move(answered));
    m_progress.Answered(entry);
    m_changed();
    return entry;
}

void RecordKeeper::DrawAnswered(const RunDrawResult& result, std::optional<size_t> codeEntry) {
    if (!m_keeping) return;
    if (!codeEntry) {
        AddDrawEntry(DrawPrizeCell(result), result.account);
        return;
    }
    m_record.SetPrize(*codeEntry, GbkToQString(DrawPrizeCell(result)));
    m_progress.Drawn(*codeEntry);
    m_changed();
}

void RecordKeeper::DrawNotSent(size_t codeEntry) {
    if (!m_keeping) return;
    m_record.SetPrize(codeEntry, QStringLiteral("未抽奖"));
    m_progress.Drawn(codeEntry);
    m_changed();
}

void RecordKeeper::ManualDrawAnswered(const DrawResult& result) {
    if (!m_keeping) return;
    AddDrawEntry(DrawRecordText(result), result.account);
}

void RecordKeeper::AddDrawEntry(const Text& prize, const Text& account) {
    m_record.AddManualDraw(GbkToQString(prize), QDateTime::currentDateTime(),
                           GbkToQString(account));
    m_progress.Drawn(m_record.Entries().size() - 1);
    m_changed();
}

EarlierRequest RecordKeeper::EarlierRequestOf(const Text& code) const {
    return m_record.EarlierRequestOf(GbkToQString(code));
}

bool RecordKeeper::RedeemedBefore(const Text& code, const Text& account) const {
    return m_record.RedeemedBy(GbkToQString(code), GbkToQString(account));
}

size_t RecordKeeper::UnredeemedCount() const {
    return size_t(m_record.UnredeemedCount());
}

}  // namespace luckycode
