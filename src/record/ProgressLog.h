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

// What Start found in the file it opened.
struct StartedLog {
    bool alreadyInUse = false;      // the file is the one the log writes to already
    ProgressFileContents contents;  // the rows it held before
};

// Off until Start. `record` is the window's and outlives this; `failed` runs once, with the
// reason, when a row could not be written or the file left its path.
class ProgressLog {
public:
    ProgressLog(const RunRecord& record, std::function<void(const QString& reason)> failed);

    // Appends to `path` from now on, a new file or one that holds rows alike: first the file gets
    // what the record holds and it lacks (every entry, the codes of a list not yet sent, each
    // doubt) and a row for each redemption on its way, in one write, so that it alone resumes to
    // where the window is. `started`, when given, gets what the file held. False, with the
    // reason, when it cannot be opened, is not a progress file or is in use by another window;
    // the log is as before then.
    bool Start(const QString& path, QString* reason, StartedLog* started = nullptr);
    bool Active() const { return m_file.IsOpen(); }
    QString Path() const { return m_file.Path(); }
    // False once a row could not be written: no request may go out until the log is started
    // again, since what came of it could not be kept.
    bool Writable() const { return !m_file.Failed(); }
    // Writable(), and the file still the one at its path; told right before each request.
    bool ReadyForRequest();

    // Each writes its rows while the log is active, a list's in one write.
    void Listed(const QStringList& codes);
    void Sending(const QString& code);
    void Answered(size_t entry);  // the record's entry of a code, with its outcome
    void Drawn(size_t entry);     // the prize of a code's entry, or a manual draw's entry
    void MaybeArrived(const QString& code, EarlierRequest why);

private:
    void Write(const std::vector<ProgressRow>& rows);
    void Failed();
    // The rows the record and the requests on their way give that `held` lacks.
    std::vector<ProgressRow> RowsLacking(const ProgressFileContents& held) const;

    const RunRecord& m_record;
    std::function<void(const QString&)> m_failed;
    ProgressFile m_file;
    QStringList m_onItsWay;  // the codes whose redemption went out and has no answer yet
};

}  // namespace luckycode
