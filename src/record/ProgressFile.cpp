// The opt-in progress file: each event of a run appended as a CSV row and synced to the disk.
#include "record/ProgressFile.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "record/CsvText.h"
#include "record/RecordColumns.h"
#include "record/RecordFile.h"

namespace luckycode {

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
const QString kEventHeader = QStringLiteral("事件");

using FileColumns = std::vector<std::optional<size_t>>;

// What a new file holds: every column of the record.
FileColumns AllColumns() {
    FileColumns columns;
    for (size_t i = 0; i < RecordColumns().size(); ++i) columns.push_back(i);
    return columns;
}

QStringList Header() {
    return QStringList{kEventHeader} + RecordHeader();
}

// The columns a header names after the event; false for a header of another kind of file: one
// that does not start with the event, names a column twice or lacks the code.
bool ColumnsOfHeader(const QStringList& header, FileColumns* columns) {
    if (header.value(0) != kEventHeader) return false;
    columns->clear();
    for (qsizetype i = 1; i < header.size(); ++i) {
        const std::optional<size_t> column = RecordColumnNamed(header[i]);
        if (column && std::find(columns->begin(), columns->end(), column) != columns->end())
            return false;
        columns->push_back(column);
    }
    return std::find(columns->begin(), columns->end(),
                     RecordColumnNamed(QStringLiteral("幸运码"))) != columns->end();
}

constexpr ProgressEvent kEvents[] = {ProgressEvent::Listed,     ProgressEvent::Sending,
                                     ProgressEvent::Answered,   ProgressEvent::Draw,
                                     ProgressEvent::ManualDraw, ProgressEvent::MaybeArrived};

QByteArray RowBytes(const QStringList& cells) {
    return (CsvRow(cells, u',') + QStringLiteral("\r\n")).toUtf8();
}

QString NotAProgressFile() {
    return QStringLiteral("这不是本工具的进度文件");
}

// The file's text after its byte-order mark, and how many bytes the mark took.
bool ReadText(QFile& file, QString* text, qsizetype* markBytes, QString* reason) {
    errno = 0;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = WriteFailureReason(errno, file.errorString());
        return false;
    }
    *markBytes = bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    *text = QString::fromUtf8(bytes.mid(*markBytes));
    return true;
}

bool ParseRows(const CsvRows& csv, ProgressFileContents* contents, FileColumns* columns,
               QString* reason) {
    if (csv.rows.empty() || !ColumnsOfHeader(csv.rows.front(), columns)) {
        *reason = NotAProgressFile();
        return false;
    }
    const qsizetype width = qsizetype(columns->size()) + 1;
    for (size_t i = 1; i < csv.rows.size(); ++i) {
        const QStringList& cells = csv.rows[i];
        ProgressRow row;
        bool known = false;
        for (const ProgressEvent event : kEvents)
            if (cells.value(0) == ProgressEventName(event)) {
                row.event = event;
                known = true;
            }
        if (!known || cells.size() != width) {
            *reason = QStringLiteral("进度文件第 %1 行无法读取").arg(i + 1);
            return false;
        }
        for (size_t c = 0; c < columns->size(); ++c)
            if (const std::optional<size_t> column = (*columns)[c])
                RecordColumns()[*column].read(row.entry, cells[qsizetype(c) + 1],
                                              TimeCells::Milliseconds);
        contents->rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

QString ProgressEventName(ProgressEvent event) {
    switch (event) {
        case ProgressEvent::Listed:
            return QStringLiteral("列表");
        case ProgressEvent::Sending:
            return QStringLiteral("发送");
        case ProgressEvent::Answered:
            return QStringLiteral("兑换");
        case ProgressEvent::Draw:
            return QStringLiteral("抽奖");
        case ProgressEvent::ManualDraw:
            return QStringLiteral("手动抽奖");
        case ProgressEvent::MaybeArrived:
            return QStringLiteral("可能已送达");
    }
    return {};
}

QString EarlierRequestText(EarlierRequest why) {
    switch (why) {
        case EarlierRequest::Unanswered:
            return QStringLiteral("无应答");
        case EarlierRequest::SentTwice:
            return QStringLiteral("可能送达两次");
        case EarlierRequest::None:
            break;
    }
    return {};
}

EarlierRequest EarlierRequestOfText(const QString& text) {
    for (const EarlierRequest why : {EarlierRequest::Unanswered, EarlierRequest::SentTwice})
        if (text == EarlierRequestText(why)) return why;
    return EarlierRequest::None;
}

namespace {

// A progress file as it stands on the disk.
struct OnDisk {
    QString text;  // after the byte-order mark
    qsizetype markBytes = 0;
    CsvRows csv;
    ProgressFileContents contents;  // none for an empty file
    FileColumns columns;            // what its header names
};

// Opens `file` with `mode` and reads it whole: empty, or a progress file. False with the
// reason when it cannot be read or is something else.
bool OpenAndRead(QFile& file, QIODevice::OpenMode mode, OnDisk* onDisk, QString* reason) {
    // A device or a folder reads without end or not at all: only a file of its own will do.
    if (const QFileInfo info(file.fileName()); info.exists() && !info.isFile()) {
        *reason = info.isDir() ? WriteFailureReason(EISDIR, {}) : NotAProgressFile();
        return false;
    }
    errno = 0;
    if (!file.open(mode)) {
        *reason = WriteFailureReason(errno, file.errorString());
        return false;
    }
    if (!ReadText(file, &onDisk->text, &onDisk->markBytes, reason)) return false;
    if (onDisk->text.isEmpty()) return true;
    onDisk->csv = ReadCsv(onDisk->text);
    if (!ParseRows(onDisk->csv, &onDisk->contents, &onDisk->columns, reason)) return false;
    onDisk->contents.lastRowCutOff = onDisk->csv.complete < onDisk->text.size();
    return true;
}

}  // namespace

bool ReadProgressFile(const QString& path, ProgressFileContents* contents, QString* reason) {
    QFile file(path);
    OnDisk onDisk;
    if (!OpenAndRead(file, QIODevice::ReadOnly, &onDisk, reason)) return false;
    if (onDisk.text.isEmpty()) {
        *reason = NotAProgressFile();
        return false;
    }
    *contents = std::move(onDisk.contents);
    return true;
}

bool ProgressFile::Open(const QString& path, QString* reason) {
    Close();
    QFile file(path);
    OnDisk onDisk;
    if (!OpenAndRead(file, QIODevice::ReadWrite, &onDisk, reason)) return false;
    const bool fresh = onDisk.text.isEmpty();
    // A row the tool did not finish writing goes, so that the next starts a line of its own.
    const qsizetype completeBytes =
        onDisk.markBytes + onDisk.text.left(onDisk.csv.complete).toUtf8().size();
    if (!fresh && completeBytes < file.size() && !file.resize(completeBytes)) {
        *reason = WriteFailureReason(errno, file.errorString());
        return false;
    }
    file.close();
    m_file.setFileName(path);
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *reason = WriteFailureReason(errno, m_file.errorString());
        return false;
    }
    m_failure.clear();
    m_columns = fresh ? AllColumns() : onDisk.columns;
    if (fresh && !WriteAndSync(kByteOrderMark + RowBytes(Header()))) {
        *reason = m_failure;
        Close();
        return false;
    }
    return true;
}

void ProgressFile::Close() {
    m_file.close();
    m_failure.clear();
}

bool ProgressFile::Append(const ProgressRow& row) {
    if (!m_file.isOpen() || Failed()) return false;
    QStringList cells = {ProgressEventName(row.event)};
    // A column the file has and this build does not know stays empty.
    for (const std::optional<size_t> column : m_columns)
        cells << (column ? RecordColumns()[*column].write(row.entry, TimeCells::Milliseconds)
                         : QString());
    return WriteAndSync(RowBytes(cells));
}

bool ProgressFile::WriteAndSync(const QByteArray& bytes) {
    // errno is read right after the step that failed, before anything else can change it.
    errno = 0;
    int errorNumber = 0;
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        errorNumber = errno;
    } else {
#ifdef Q_OS_WIN
        if (_commit(m_file.handle()) == 0) return true;
#else
        if (::fsync(m_file.handle()) == 0) return true;
#endif
        errorNumber = errno;
    }
    m_failure = WriteFailureReason(errorNumber, m_file.errorString());
    return false;
}

QString ProgressFileName(const QDate& date) {
    return QStringLiteral("兑换进度-%1.csv").arg(date.toString(Qt::ISODate));
}

}  // namespace luckycode
