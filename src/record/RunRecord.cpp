// The run record: which code got which answer and prize, kept in memory for the window's life.
#include "record/RunRecord.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>

#include "record/CsvText.h"

namespace luckycode {

namespace {

const char* const kHeader[] = {"时间", "幸运码", "提示信息", "奖品", "结果", "帐号"};

}  // namespace

size_t RunRecord::AddCode(const QString& code, const QString& message, const QDateTime& time,
                          const QString& account) {
    m_entries.push_back({time, code, message, QString(), QString(), false, account});
    const size_t entry = m_entries.size() - 1;
    if (!code.isEmpty()) {
        if (!m_latest.contains(code)) m_order << code;
        Latest& latest = m_latest[code];
        if (latest.unredeemed) --m_unredeemedCount;
        latest = {entry, false};
    }
    return entry;
}

void RunRecord::AddListed(const QStringList& codes) {
    for (const QString& code : codes) {
        if (code.isEmpty() || m_latest.contains(code)) continue;
        m_order << code;
        m_latest.insert(code, {kNeverSent, true});
        ++m_unredeemedCount;
    }
}

void RunRecord::SetPrize(size_t entry, const QString& prize) {
    if (entry < m_entries.size()) m_entries[entry].prize = prize;
}

void RunRecord::AddManualDraw(const QString& prize, const QDateTime& time, const QString& account) {
    m_entries.push_back({time, QString(), QString(), prize, QString(), false, account});
}

void RunRecord::SetOutcome(size_t entry, const QString& outcome, bool unredeemed) {
    if (entry >= m_entries.size()) return;
    RunRecordEntry& changed = m_entries[entry];
    changed.outcome = outcome;
    changed.unredeemed = unredeemed;
    const auto latest = m_latest.find(changed.code);
    // Only a code's latest entry says whether it is still to be redeemed.
    if (latest == m_latest.end() || latest->entry != entry) return;
    m_unredeemedCount += int(unredeemed) - int(latest->unredeemed);
    latest->unredeemed = unredeemed;
}

void RunRecord::MarkEarlierRequest(const QString& code, EarlierRequest why) {
    if (why == EarlierRequest::None)
        m_earlier.remove(code);
    else if (!m_earlier.contains(code))
        m_earlier.insert(code, why);
}

std::optional<size_t> RunRecord::LatestEntryOf(const QString& code) const {
    const auto latest = m_latest.find(code);
    if (latest == m_latest.end() || latest->entry == kNeverSent) return std::nullopt;
    return latest->entry;
}

QStringList RunRecord::UnredeemedCodes() const {
    QStringList codes;
    for (const QString& code : m_order)
        if (m_latest.value(code).unredeemed) codes << code;
    return codes;
}

QString RecordTable(const RunRecord& record, QChar separator, const QString& rowEnd) {
    QStringList header;
    for (const char* name : kHeader) header << QString::fromUtf8(name);
    QString table = CsvRow(header, separator) + rowEnd;
    for (const RunRecordEntry& entry : record.Entries()) {
        const QString time = entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        table +=
            CsvRow({time, entry.code, entry.message, entry.prize, entry.outcome, entry.account},
                   separator) +
            rowEnd;
    }
    return table;
}

QString RecordTabText(const RunRecord& record) {
    return RecordTable(record, u'\t', QStringLiteral("\n"));
}

QByteArray RecordCsv(const RunRecord& record) {
    return "\xEF\xBB\xBF" + RecordTable(record, u',', QStringLiteral("\r\n")).toUtf8();
}

QString WriteFailureReason(int errorNumber, const QString& systemText) {
    QString why;
    switch (errorNumber) {
        case EROFS:
            why = QStringLiteral("磁盘是只读的");
            break;
        case EACCES:
        case EPERM:
            why = QStringLiteral("没有写入这个位置的权限");
            break;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            why = QStringLiteral("磁盘空间不足");
            break;
        case ENOENT:
        case ENOTDIR:
            why = QStringLiteral("文件夹不存在");
            break;
        case EISDIR:
            why = QStringLiteral("这是一个文件夹");
            break;
        default:
            why = QStringLiteral("写入失败");
            break;
    }
    return systemText.isEmpty() ? why : QStringLiteral("%1（%2）").arg(why, systemText);
}

bool WriteRecordCsv(const RunRecord& record, const QString& path, QString* reason) {
    QSaveFile file(path);
    const QByteArray csv = RecordCsv(record);
    // errno is read right after the step that failed, before anything else can change it.
    errno = 0;
    int errorNumber = 0;
    if (!file.open(QIODevice::WriteOnly))
        errorNumber = errno;
    else if (file.write(csv) != csv.size())
        errorNumber = errno;
    else if (!file.commit())
        errorNumber = errno;
    else
        return true;
    // Qt refuses a folder's name itself, before any call that would set errno.
    if (errorNumber == 0 && QFileInfo(path).isDir()) errorNumber = EISDIR;
    if (reason) *reason = WriteFailureReason(errorNumber, file.errorString());
    return false;
}

QString RecordFileName(const QDate& date) {
    return QStringLiteral("兑换记录-%1.csv").arg(date.toString(Qt::ISODate));
}

}  // namespace luckycode
