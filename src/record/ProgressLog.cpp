// What the window writes to the progress file the user chose, as things happen.
#include "record/ProgressLog.h"

#include <QDateTime>
#include <QSet>

#include "record/RunRecord.h"

namespace luckycode {

namespace {

// A row about `code` alone, now.
ProgressRow CodeRow(ProgressEvent event, const QString& code) {
    ProgressRow row;
    row.event = event;
    row.entry.time = QDateTime::currentDateTime();
    row.entry.code = code;
    return row;
}

ProgressRow DoubtRow(const QString& code, EarlierRequest why) {
    ProgressRow row = CodeRow(ProgressEvent::MaybeArrived, code);
    row.entry.outcome = EarlierRequestText(why);
    return row;
}

}  // namespace

ProgressLog::ProgressLog(const RunRecord& record, std::function<void(const QString& reason)> failed)
    : m_record(record), m_failed(std::move(failed)) {}

bool ProgressLog::Start(const QString& path, QString* reason, StartedLog* started) {
    if (m_file.IsFileAt(path)) {
        if (Writable()) {
            if (started) started->alreadyInUse = true;
            return true;
        }
        // The same file once more after a failed write: opened anew, from its last whole row.
        m_file.Close();
    }
    // Opened on its own first: a file refused leaves the log as it was.
    ProgressFile next;
    ProgressFileContents held;
    if (!next.Open(path, reason, &held)) return false;
    m_file = std::move(next);
    Write(RowsLacking(held));
    if (started) started->contents = std::move(held);
    if (!Writable()) {
        *reason = m_file.Failure();
        return false;
    }
    return true;
}

std::vector<ProgressRow> ProgressLog::RowsLacking(const ProgressFileContents& held) const {
    std::vector<ProgressRow> rows;
    for (const RunRecordEntry& entry : m_record.Entries()) {
        if (entry.code.isEmpty()) {
            rows.push_back({ProgressEvent::ManualDraw, entry});
            continue;
        }
        rows.push_back({ProgressEvent::Answered, entry});
        if (!entry.prize.isEmpty()) rows.push_back({ProgressEvent::Draw, entry});
    }
    // Codes listed and not yet sent; the rest are known from their entries.
    for (const QString& code : m_record.UnredeemedCodes())
        rows.push_back(CodeRow(ProgressEvent::Listed, code));
    for (auto earlier = m_record.EarlierRequests().begin();
         earlier != m_record.EarlierRequests().end(); ++earlier)
        rows.push_back(DoubtRow(earlier.key(), earlier.value()));
    // Only what the file does not hold yet; a window with nothing to add reads none of its rows.
    if (!rows.empty() && !held.rows.empty()) {
        QSet<QString> there;
        for (const ProgressRow& row : held.rows) there.insert(ProgressRowKey(row));
        std::erase_if(rows,
                      [&](const ProgressRow& row) { return there.contains(ProgressRowKey(row)); });
    }
    // A request that went out before the file was chosen is on its way: after a crash its code
    // is known to have been sent.
    for (const QString& code : m_onItsWay) rows.push_back(CodeRow(ProgressEvent::Sending, code));
    return rows;
}

bool ProgressLog::ReadyForRequest() {
    if (!Active() || !Writable()) return Writable();
    if (m_file.StillAtItsPath()) return true;
    Failed();
    return false;
}

void ProgressLog::Listed(const QStringList& codes) {
    std::vector<ProgressRow> rows;
    rows.reserve(size_t(codes.size()));
    for (const QString& code : codes) rows.push_back(CodeRow(ProgressEvent::Listed, code));
    Write(rows);
}

void ProgressLog::Sending(const QString& code) {
    m_onItsWay << code;
    Write({CodeRow(ProgressEvent::Sending, code)});
}

void ProgressLog::Answered(size_t entry) {
    if (entry >= m_record.Entries().size()) return;
    const RunRecordEntry& answered = m_record.Entries()[entry];
    m_onItsWay.removeOne(answered.code);
    Write({{ProgressEvent::Answered, answered}});
}

void ProgressLog::Drawn(size_t entry) {
    if (entry >= m_record.Entries().size()) return;
    const RunRecordEntry& drawn = m_record.Entries()[entry];
    Write({{drawn.code.isEmpty() ? ProgressEvent::ManualDraw : ProgressEvent::Draw, drawn}});
}

void ProgressLog::MaybeArrived(const QString& code, EarlierRequest why) {
    if (why == EarlierRequest::None) return;
    Write({DoubtRow(code, why)});
}

void ProgressLog::Write(const std::vector<ProgressRow>& rows) {
    if (!m_file.IsOpen() || m_file.Failed() || rows.empty()) return;
    if (!m_file.Append(rows)) Failed();
}

void ProgressLog::Failed() {
    if (m_failed) m_failed(m_file.Failure());
}

}  // namespace luckycode
