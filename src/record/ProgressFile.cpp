// The opt-in progress file: each event of a run appended as a CSV row and synced to the disk.
#include "record/ProgressFile.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "core/WaitWithEvents.h"
#include "record/CsvText.h"
#include "record/FileHandles.h"
#include "record/RecordColumns.h"
#include "record/RecordFile.h"

namespace luckycode {

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";
// From this many rows on, an append runs beside the window's thread.
constexpr size_t kRowsWrittenAside = 2000;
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

// How many bytes of `bytes` the complete rows take: up to the last line end outside double
// quotes. Found on the bytes, where a byte that is no UTF-8 counts as one; everything after
// is a row the tool did not finish writing.
qsizetype CompleteBytes(const QByteArray& bytes) {
    qsizetype complete = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\n' && !quoted)
            complete = i + 1;
    }
    return complete;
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
    qsizetype size = 0;             // all its bytes
    qsizetype complete = 0;         // those of its complete rows, the byte-order mark among them
    ProgressFileContents contents;  // none for an empty file
    FileColumns columns;            // what its header names
};

// Reads `file`, open, whole: empty, or a progress file. False with the reason when it cannot be
// read or is something else.
bool ReadOpen(QFile& file, OnDisk* onDisk, QString* reason) {
    errno = 0;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = WriteFailureReason(errno, file.errorString());
        return false;
    }
    onDisk->size = bytes.size();
    if (bytes.isEmpty()) return true;
    onDisk->complete = CompleteBytes(bytes);
    const qsizetype mark = bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    const CsvRows csv = ReadCsv(QString::fromUtf8(bytes.constData() + mark,
                                                  std::max<qsizetype>(0, onDisk->complete - mark)));
    if (!ParseRows(csv, &onDisk->contents, &onDisk->columns, reason)) return false;
    onDisk->contents.lastRowCutOff = onDisk->complete < onDisk->size;
    return true;
}

// Opens `file` with `mode`; only a file of its own will do: a device or a folder reads without
// end or not at all.
bool OpenFile(QFile& file, QIODevice::OpenMode mode, QString* reason) {
    if (const QFileInfo info(file.fileName()); info.exists() && !info.isFile()) {
        *reason = info.isDir() ? WriteFailureReason(EISDIR, {}) : NotAProgressFile();
        return false;
    }
    errno = 0;
    if (file.open(mode)) return true;
    *reason = WriteFailureReason(errno, file.errorString());
    return false;
}

}  // namespace

bool ReadProgressFile(const QString& path, ProgressFileContents* contents, QString* reason) {
    QFile file(path);
    OnDisk onDisk;
    if (!OpenFile(file, QIODevice::ReadOnly, reason) || !ReadOpen(file, &onDisk, reason))
        return false;
    if (onDisk.size == 0) {
        *reason = NotAProgressFile();
        return false;
    }
    *contents = std::move(onDisk.contents);
    return true;
}

ProgressFile::~ProgressFile() {
    Close();
}

bool ProgressFile::Open(const QString& path, QString* reason, ProgressFileContents* contents) {
    Close();
    const bool existed = QFileInfo::exists(path);
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a row that does not reach the disk leaves nothing behind to be written later.
    if (!OpenFile(*file, QIODevice::ReadWrite | QIODevice::Unbuffered, reason)) return false;
    if (!FileLock::Take(file->handle())) {
        *reason = QStringLiteral("这个进度文件正由另一个窗口使用");
        return false;
    }
    OnDisk onDisk;
    bool read = false;
    // A long file takes seconds to read: the window goes on meanwhile.
    RunAsideWithEvents([&] { read = ReadOpen(*file, &onDisk, reason); });
    if (!read) return false;
    // A row the tool did not finish writing goes, so that the next starts a line of its own.
    if (onDisk.complete < onDisk.size && !file->resize(onDisk.complete)) {
        *reason = WriteFailureReason(errno, file->errorString());
        return false;
    }
    m_file = std::move(file);
    m_identity = FileIdentity::Of(m_file->handle());
    m_size = onDisk.complete;
    m_failure.clear();
    const bool fresh = onDisk.size == 0;
    m_columns = fresh ? AllColumns() : onDisk.columns;
    if (fresh && !WriteAndSync(kByteOrderMark + RowBytes(Header()))) {
        *reason = m_failure;
        Close();
        return false;
    }
    // The file's name is in its folder only once the folder is on the disk too.
    if (!existed && !SyncFolderOf(path)) {
        *reason = WriteFailureReason(errno, {});
        Close();
        return false;
    }
    if (contents) *contents = std::move(onDisk.contents);
    return true;
}

void ProgressFile::Close() {
    // Closing the file lets its lock go.
    m_file.reset();
    m_failure.clear();
    m_size = 0;
}

QString ProgressFile::Path() const {
    return m_file ? m_file->fileName() : QString();
}

QByteArray ProgressFile::RowOf(const ProgressRow& row) const {
    QStringList cells = {ProgressEventName(row.event)};
    // A column the file has and this build does not know stays empty.
    for (const std::optional<size_t> column : m_columns)
        cells << (column ? RecordColumns()[*column].write(row.entry, TimeCells::Milliseconds)
                         : QString());
    return RowBytes(cells);
}

bool ProgressFile::Append(const ProgressRow& row) {
    return Append(std::vector<ProgressRow>{row});
}

bool ProgressFile::Append(const std::vector<ProgressRow>& rows) {
    if (!IsOpen() || Failed()) return false;
    if (rows.empty()) return true;
    const auto write = [&] {
        QByteArray bytes;
        for (const ProgressRow& row : rows) bytes += RowOf(row);
        return WriteAndSync(bytes);
    };
    // Rows asked for while a long append runs aside (by a handler of the window meanwhile) come
    // after it, whole.
    if (m_asideBusy->load())
        WaitWithEvents([busy = m_asideBusy] { return !busy->load(); }, std::nullopt, m_asideDone);
    // A long list's rows take a while to write and sync: the window goes on meanwhile.
    if (rows.size() < kRowsWrittenAside) return write();
    bool written = false;
    m_asideBusy->store(true);
    RunAsideWithEvents([&, busy = m_asideBusy, done = m_asideDone] {
        written = write();
        busy->store(false);
        done->Wake();
    });
    return written && !Failed();
}

bool ProgressFile::StillAtItsPath() {
    if (!IsOpen() || Failed()) return false;
    if (IsFileAt(m_file->fileName())) return true;
    m_failure = QStringLiteral("进度文件已不在原处（被删除、移走或换成了另一个文件）");
    return false;
}

bool ProgressFile::IsFileAt(const QString& path) const {
    return IsOpen() && FileIdentity::OfPath(path) == m_identity;
}

bool ProgressFile::WriteAndSync(const QByteArray& bytes) {
    // errno is read right after the step that failed, before anything else can change it.
    errno = 0;
    int errorNumber = 0;
    if (!m_file->seek(m_size) || m_file->write(bytes) != bytes.size()) {
        errorNumber = errno;
        // Whatever part of the rows reached the disk goes: the file ends on its last whole row.
        m_file->resize(m_size);
    } else if (!SyncFile(m_file->handle())) {
        errorNumber = errno;
        m_file->resize(m_size);
    } else {
        m_size += bytes.size();
        return true;
    }
    m_failure = WriteFailureReason(errorNumber, m_file->errorString());
    return false;
}

QString ProgressRowKey(const ProgressRow& row) {
    RunRecordEntry entry = row.entry;
    switch (row.event) {
        case ProgressEvent::Listed:
            return ProgressEventName(row.event) + u'\x1f' + entry.code;
        case ProgressEvent::MaybeArrived:
            return ProgressEventName(row.event) + u'\x1f' + entry.code + u'\x1f' + entry.outcome;
        case ProgressEvent::Answered:
            // Written when the answer came, before its draw brought a prize.
            entry.prize.clear();
            break;
        default:
            break;
    }
    return ProgressEventName(row.event) + u'\x1f' +
           RecordCells(entry, TimeCells::Milliseconds).join(u'\x1f');
}

QString ProgressFileName(const QDate& date) {
    return QStringLiteral("兑换进度-%1.csv").arg(date.toString(Qt::ISODate));
}

}  // namespace luckycode
