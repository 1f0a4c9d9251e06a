// The record's columns, each stated once.
#include "record/RecordColumns.h"

namespace luckycode {

namespace {

QString TimeFormat(TimeCells time) {
    return time == TimeCells::Seconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

// A column that holds one text field of the entry as it is.
template <QString RunRecordEntry::*field>
RecordColumn TextColumn(const char* header) {
    return {header, [](const RunRecordEntry& entry, TimeCells) { return entry.*field; },
            [](RunRecordEntry& entry, const QString& cell, TimeCells) { entry.*field = cell; }};
}

}  // namespace

const std::vector<RecordColumn>& RecordColumns() {
    static const std::vector<RecordColumn> columns = {
        {"时间",
         [](const RunRecordEntry& entry, TimeCells time) {
             return entry.time.toString(TimeFormat(time));
         },
         [](RunRecordEntry& entry, const QString& cell, TimeCells time) {
             entry.time = QDateTime::fromString(cell, TimeFormat(time));
         }},
        TextColumn<&RunRecordEntry::code>("幸运码"),
        TextColumn<&RunRecordEntry::message>("提示信息"),
        TextColumn<&RunRecordEntry::prize>("奖品"),
        TextColumn<&RunRecordEntry::outcome>("结果"),
        TextColumn<&RunRecordEntry::account>("帐号"),
    };
    return columns;
}

QStringList RecordHeader() {
    QStringList header;
    for (const RecordColumn& column : RecordColumns()) header << QString::fromUtf8(column.header);
    return header;
}

QStringList RecordCells(const RunRecordEntry& entry, TimeCells time) {
    QStringList cells;
    for (const RecordColumn& column : RecordColumns()) cells << column.write(entry, time);
    return cells;
}

std::optional<size_t> RecordColumnNamed(const QString& header) {
    const std::vector<RecordColumn>& columns = RecordColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (header == QString::fromUtf8(columns[i].header)) return i;
    return std::nullopt;
}

}  // namespace luckycode
