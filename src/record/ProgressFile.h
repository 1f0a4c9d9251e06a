// The opt-in progress file: each event of a run appended as a CSV row and on the disk before
// the next request goes out, so that a run can be resumed after the window closed or the tool
// died. It holds what the run record holds and nothing more: no cookie, no token.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

#include "record/RunRecord.h"
#include "redeem/CodeOutcome.h"

namespace luckycode {

enum class ProgressEvent {
    Listed,        // a code of a run's list, when the run starts
    Sending,       // a redemption request of the code is on its way
    Answered,      // what came of it: the record's message, outcome and account
    Draw,          // the prize of the draw of the code's chance
    ManualDraw,    // a manual draw's prize
    MaybeArrived,  // the code's request may have reached the service unseen; `outcome` says why
};

// The event's word in the file's first column: 列表, 发送, 兑换, 抽奖, 手动抽奖, 可能已送达.
QString ProgressEventName(ProgressEvent event);

// A MaybeArrived row's outcome cell for `why`: "无应答" or "可能送达两次"; and back, None for a
// text that is neither.
QString EarlierRequestText(EarlierRequest why);
EarlierRequest EarlierRequestOfText(const QString& text);

// An event and the record entry it is about; a MaybeArrived row's outcome is "无应答" or
// "可能送达两次".
struct ProgressRow {
    ProgressEvent event = ProgressEvent::Answered;
    RunRecordEntry entry;
};

// What a progress file holds: its rows in order, and whether its last row was cut off (a
// write the tool did not finish) and left out.
struct ProgressFileContents {
    std::vector<ProgressRow> rows;
    bool lastRowCutOff = false;
};

// Reads the progress file at `path`. False, with the reason in Chinese, when it cannot be read
// or is not a progress file. Its header says which of the record's columns it holds and in what
// order: a column it lacks reads empty, one this build does not know is left out.
bool ReadProgressFile(const QString& path, ProgressFileContents* contents, QString* reason);

// Appends to one file, each row written, flushed and synced before Append returns.
class ProgressFile {
public:
    // Opens `path` for appending: a new or empty file gets the byte-order mark and the header of
    // every column; an existing one must be a progress file, its rows go on in the columns its
    // header names, and a last row cut off by a crash is cut away so that the next row starts on
    // a line of its own. False, with the reason, when it cannot be opened or is not a progress
    // file; nothing is changed then.
    bool Open(const QString& path, QString* reason);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }
    QString Path() const { return m_file.fileName(); }

    // False when the row is not on the disk; the reason in Failure(), and nothing more is
    // written until the file is opened again.
    bool Append(const ProgressRow& row);
    bool Failed() const { return !m_failure.isEmpty(); }
    const QString& Failure() const { return m_failure; }

private:
    bool WriteAndSync(const QByteArray& bytes);

    QFile m_file;
    QString m_failure;
    // The file's columns after its event: each a column of the record, none for one this build
    // does not know.
    std::vector<std::optional<size_t>> m_columns;
};

// The file name suggested for `date`, such as "兑换进度-2027-01-02.csv".
QString ProgressFileName(const QDate& date);

}  // namespace luckycode
