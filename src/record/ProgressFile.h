// The opt-in progress file: each event of a run appended as a CSV row and on the disk before
// the next request goes out, so that a run can be resumed after the window closed or the tool
// died. It holds what the run record holds and nothing more: no cookie, no token.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "core/WaitWithEvents.h"
#include "record/FileHandles.h"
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

// Appends to one file, each batch of rows written in one write and synced before Append
// returns. The file is locked while open: no other window, of this process or another, opens it.
class ProgressFile {
public:
    ProgressFile() = default;
    ~ProgressFile();
    ProgressFile(const ProgressFile&) = delete;
    ProgressFile& operator=(const ProgressFile&) = delete;
    ProgressFile(ProgressFile&&) = default;
    ProgressFile& operator=(ProgressFile&&) = default;

    // Opens `path` for appending: a new or empty file gets the byte-order mark and the header of
    // every column; an existing one must be a progress file, its rows go on in the columns its
    // header names, and a last row cut off by a crash is cut away so that the next row starts on
    // a line of its own; a new file's folder is synced, so that its name survives a power cut.
    // `contents`, when given, gets the rows the file held. False, with the reason, when it
    // cannot be opened, is not a progress file or is in use by another window; nothing is
    // changed then.
    bool Open(const QString& path, QString* reason, ProgressFileContents* contents = nullptr);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    QString Path() const;

    // False when the rows are not on the disk; the reason in Failure(), and nothing more is
    // written until the file is opened again. The rows go out in one write: a write that fails
    // or falls short is cut back, so the file ends on its last whole row.
    bool Append(const ProgressRow& row);
    bool Append(const std::vector<ProgressRow>& rows);
    // False, with the reason in Failure(), once the file at the path is not the one opened: it
    // was removed, moved away or replaced, and rows appended would be kept nowhere.
    bool StillAtItsPath();
    // Whether the file at `path` is the one open here.
    bool IsFileAt(const QString& path) const;
    bool Failed() const { return !m_failure.isEmpty(); }
    const QString& Failure() const { return m_failure; }

private:
    bool WriteAndSync(const QByteArray& bytes);
    QByteArray RowOf(const ProgressRow& row) const;

    std::unique_ptr<QFile> m_file;
    FileIdentity m_identity;
    qsizetype m_size = 0;  // the bytes of whole rows on the disk
    // An append runs beside the window's thread, which may meanwhile ask for another.
    std::shared_ptr<std::atomic<bool>> m_asideBusy = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<WaitWaker> m_asideDone = std::make_shared<WaitWaker>();
    QString m_failure;
    // The file's columns after its event: each a column of the record, none for one this build
    // does not know.
    std::vector<std::optional<size_t>> m_columns;
};

// What tells a row apart from every other: the same event about the same entry at the same
// moment is the same row, wherever it was written. A code's list row and a doubt are the same
// whenever they were written.
QString ProgressRowKey(const ProgressRow& row);

// The file name suggested for `date`, such as "兑换进度-2027-01-02.csv".
QString ProgressFileName(const QDate& date);

}  // namespace luckycode
