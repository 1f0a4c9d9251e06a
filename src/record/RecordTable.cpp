// The run record as text: the table on the clipboard and the files it is exported as.
#include "record/RecordTable.h"

#include <cstring>

#include "record/CsvText.h"
#include "record/RecordColumns.h"
#include "record/RunRecord.h"

namespace luckycode {

QString RecordTable(const RunRecord& record, QChar separator, const QString& rowEnd) {
    QString table = CsvRow(RecordHeader(), separator) + rowEnd;
    for (const RunRecordEntry& entry : record.Entries())
        table += CsvRow(RecordCells(entry, TimeCells::Seconds), separator) + rowEnd;
    return table;
}

QString RecordTabText(const RunRecord& record) {
    return RecordTable(record, u'\t', QStringLiteral("\n"));
}

QByteArray RecordCsv(const RunRecord& record) {
    return "\xEF\xBB\xBF" + RecordTable(record, u',', QStringLiteral("\r\n")).toUtf8();
}

const std::vector<RecordFormat>& RecordFormats() {
    static const std::vector<RecordFormat> formats = {
        {"csv", "CSV 文件 (*.csv)", RecordCsv},
    };
    return formats;
}

const RecordFormat* RecordFormatOf(const char* suffix) {
    for (const RecordFormat& format : RecordFormats())
        if (std::strcmp(format.suffix, suffix) == 0) return &format;
    return nullptr;
}

}  // namespace luckycode
