// The run record: which code got which answer and prize, kept in memory for the window's life.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "redeem/CodeOutcome.h"

namespace luckycode {

// One code a run sent, or one manual draw.
struct RunRecordEntry {
    QDateTime time;   // local time its first notice line was appended
    QString code;     // exactly as sent; empty for a manual draw
    QString message;  // the answer's message as the notice box shows it; empty for a draw
    QString prize;    // the draw's line without its line end; empty when no draw followed
    QString
        outcome;  // what became of the code ("兑换成功", "无应答（超时 60 秒）"); empty for a draw
    bool unredeemed = false;  // the code may still redeem if sent again
    QString account;          // the account it went to; empty when not known
};

// The outcome whose name an outcome cell starts with ("无应答（超时 60 秒）" is no answer); none
// for a cell that starts with no outcome's name. OutcomeOfText for the record's cells.
std::optional<CodeOutcome> OutcomeOfCell(const QString& cell);

// Entries in the order their notice lines were appended. Nothing is ever removed, and nothing
// but codes, messages and prize lines goes in: no cookie, token or header.
class RunRecord {
public:
    // Adds `entry` whole: a code's (its `unredeemed` counts from now on) or, without a code, a
    // manual draw's; gives its number.
    size_t Add(RunRecordEntry entry);
    // Adds the entry of a code a run sent to `account`; gives its number for SetPrize.
    size_t AddCode(const QString& code, const QString& message,
                   const QDateTime& time = QDateTime::currentDateTime(),
                   const QString& account = {});
    // The codes of a run's list: each stays to be redeemed until an entry says otherwise.
    void AddListed(const QStringList& codes);
    // The prize line of the draw that followed entry `entry`; an unknown entry is ignored.
    void SetPrize(size_t entry, const QString& prize);
    void AddManualDraw(const QString& prize, const QDateTime& time = QDateTime::currentDateTime(),
                       const QString& account = {});
    // The outcome of entry `entry`; an unknown entry is ignored.
    void SetOutcome(size_t entry, const QString& outcome, bool unredeemed);

    const std::vector<RunRecordEntry>& Entries() const { return m_entries; }

    // The codes not known to be done: listed and never sent, or none of whose entries is done
    // (each leaves it unredeemed: too frequent, signed out, no answer, unknown, maybe redeemed,
    // limit). A code's whole history decides: once an entry says it is done, it stays done,
    // whatever later answers say. Each once, in the order they were first listed or sent.
    QStringList UnredeemedCodes() const;
    // How many there are, without listing them.
    int UnredeemedCount() const { return m_unredeemedCount; }
    // How many codes were listed or sent, each once.
    int CodeCount() const { return int(m_order.size()); }

    // That a request for `code` may have reached the service unseen, and why; the first reason
    // stays for the window's life, until `why` is None: the code was redeemed.
    void MarkEarlierRequest(const QString& code, EarlierRequest why);
    EarlierRequest EarlierRequestOf(const QString& code) const {
        return m_earlier.value(code, EarlierRequest::None);
    }
    const QHash<QString, EarlierRequest>& EarlierRequests() const { return m_earlier; }
    // The latest entry of `code`; none when it was never sent.
    std::optional<size_t> LatestEntryOf(const QString& code) const;
    // Whether an entry says `account` redeemed `code` (兑换成功, or 此前已兑换).
    bool RedeemedBy(const QString& code, const QString& account) const;

private:
    struct CodeState {
        size_t latest = kNeverSent;
        int doneEntries = 0;  // entries that say the code is done
        QStringList redeemedBy;
    };

    static constexpr size_t kNeverSent = size_t(-1);

    // Counts `entry`'s part in its code's state in (`sign` 1) or out (-1).
    void Count(const RunRecordEntry& entry, int sign);

    std::vector<RunRecordEntry> m_entries;
    QHash<QString, CodeState> m_codes;  // each code listed or sent
    QStringList m_order;                // every code listed or sent, once, in first-seen order
    int m_unredeemedCount = 0;
    QHash<QString, EarlierRequest> m_earlier;
};

}  // namespace luckycode
