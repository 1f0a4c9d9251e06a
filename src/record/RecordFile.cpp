// Files of the record written whole, and the reasons a file cannot be written.
#include "record/RecordFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include "record/RecordTable.h"

namespace luckycode {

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

bool WriteWholeFile(const QByteArray& bytes, const QString& path, QString* reason) {
    QSaveFile file(path);
    // errno is read right after the step that failed, before anything else can change it.
    errno = 0;
    int errorNumber = 0;
    if (!file.open(QIODevice::WriteOnly))
        errorNumber = errno;
    else if (file.write(bytes) != bytes.size())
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

QString RecordFileName(const QDate& date, const RecordFormat& format) {
    return QStringLiteral("兑换记录-%1.%2")
        .arg(date.toString(Qt::ISODate), QString::fromLatin1(format.suffix));
}

}  // namespace luckycode
