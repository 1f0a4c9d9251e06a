// What the window writes to the progress file the user chose, as things happen.
#include "record/ProgressLog.h"

#include <QDateTime>
#include <QFileInfo>

#include "record/RunRecord.h"

namespace luckycode {

namespace {

ProgressRow RowOf(ProgressEvent event, const RunRecordEntry& entry) {
    return {event, entry};
}

// A row about `code` alone, now.
ProgressRow CodeRow(ProgressEvent event, const QString& code) {
    ProgressRow row;
    row.event = event;
    row.entry.time = QDateTime::currentDateTime();
    row.entry.code = code;
    return row;
}

}  // namespace

ProgressLog::ProgressLog(const RunRecord& record, std::function<void(const QString& reason)> failed)
    : m_record(record), m_failed(std::move(failed)) {}

bool ProgressLog::Start(const QString& path, QString* reason) {
    const bool fresh = !QFileInfo(path).exists() || QFileInfo(path).size() == 0;
    // Tried on its own first: a file refused leaves the log as it was.
    if (ProgressFile tried; !tried.Open(path, reason)) return false;
    if (!m_file.Open(path, reason)) return false;
    if (fresh) WriteRecordSoFar();
    return Writable();
}

void ProgressLog::WriteRecordSoFar() {
    for (const RunRecordEntry& entry : m_record.Entries()) {
        if (entry.code.isEmpty()) {
            Write(RowOf(ProgressEvent::ManualDraw, entry));
            continue;
        }
        Write(RowOf(ProgressEvent::Answered, entry));
        if (!entry.prize.isEmpty()) Write(RowOf(ProgressEvent::Draw, entry));
    }
    // Codes listed and not yet sent; the rest are known from their entries.
    Listed(m_record.UnredeemedCodes());
    for (auto earlier = m_record.EarlierRequests().begin();
         earlier != m_record.EarlierRequests().end(); ++earlier)
        MaybeArrived(earlier.key(), earlier.value());
}

void ProgressLog::Listed(const QStringList& codes) {
    for (const QString& code : codes) Write(CodeRow(ProgressEvent::Listed, code));
}

void ProgressLog::Sending(const QString& code) {
    Write(CodeRow(ProgressEvent::Sending, code));
}

void ProgressLog::Answered(size_t entry) {
    if (entry < m_record.Entries().size())
        Write(RowOf(ProgressEvent::Answered, m_record.Entries()[entry]));
}

void ProgressLog::Drawn(size_t entry) {
    if (entry >= m_record.Entries().size()) return;
    const RunRecordEntry& drawn = m_record.Entries()[entry];
    Write(RowOf(drawn.code.isEmpty() ? ProgressEvent::ManualDraw : ProgressEvent::Draw, drawn));
}

void ProgressLog::MaybeArrived(const QString& code, EarlierRequest why) {
    if (why == EarlierRequest::None) return;
    ProgressRow row = CodeRow(ProgressEvent::MaybeArrived, code);
    row.entry.outcome = EarlierRequestText(why);
    Write(row);
}

void ProgressLog::Write(const ProgressRow& row) {
    if (!m_file.IsOpen() || m_file.Failed()) return;
    if (!m_file.Append(row) && m_failed) m_failed(m_file.Failure());
}

}  // namespace luckycode
