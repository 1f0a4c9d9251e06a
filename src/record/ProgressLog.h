// What the window writes to the progress file the user chose, as things happen: the codes of
// each run's list, each redemption on its way, each result and prize, and each request that may
// have reached the service unseen.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "record/ProgressFile.h"

namespace luckycode {

class RunRecord;

// Off until Start. `record` is the window's and outlives this; `failed` runs once, with the
// reason, when a row could not be written.
class ProgressLog {
public:
    ProgressLog(const RunRecord& record, std::function<void(const QString& reason)> failed);

    // Appends to `path` from now on. A new file first gets what the record holds so far, so that
    // it alone resumes to where the window is. False, with the reason, when it cannot be opened
    // or is not a progress file; the log is as before then.
    bool Start(const QString& path, QString* reason);
    bool Active() const { return m_file.IsOpen(); }
    QString Path() const { return m_file.Path(); }
    // False once a row could not be written: no request may go out until the log is started
    // again, since what came of it could not be kept.
    bool Writable() const { return !m_file.Failed(); }

    // Each writes its row while the log is active.
    void Listed(const QStringList& codes);
    void Sending(const QString& code);
    void Answered(size_t entry);  // the record's entry of a code, with its outcome
    void Drawn(size_t entry);     // the prize of a code's entry, or a manual draw's entry
    void MaybeArrived(const QString& code, EarlierRequest why);

private:
    void Write(const ProgressRow& row);
    void WriteRecordSoFar();

    const RunRecord& m_record;
    std::function<void(const QString&)> m_failed;
    ProgressFile m_file;
};

}  // namespace luckycode
