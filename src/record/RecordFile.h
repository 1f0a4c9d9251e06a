// Files of the record written whole, and the reasons a file cannot be written.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

namespace luckycode {

struct RecordFormat;

// Writes `bytes` to `path`, whole or not at all: an existing file is replaced only once the new
// text is complete. False, with the reason in `reason`, when it cannot be written: in Chinese
// for the common causes, the system's own text after it in brackets.
bool WriteWholeFile(const QByteArray& bytes, const QString& path, QString* reason);

// The reason a file could not be written, for the C library's error number `errorNumber`
// (read-only disk, no permission, disk full, folder missing, a folder in the file's place; any
// other number gives a general one), followed by `systemText` in brackets when it is not empty.
QString WriteFailureReason(int errorNumber, const QString& systemText);

// The file name an export in `format` suggests for `date`, such as "兑换记录-2026-12-16.csv".
QString RecordFileName(const QDate& date, const RecordFormat& format);

}  // namespace luckycode
