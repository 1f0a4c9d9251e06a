// The record's columns, each stated once.
#include "record/RecordColumns.h"

namespace luckycode {

namespace {

QString TimeFormat(TimeCells time) {
    return time == TimeCells::Seconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                      : QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

// "2027-01-02 09:30:15.250" (the milliseconds only where written) read without a format
// parser: a long file's resume reads one per row.
QDateTime ReadTime(const QString& cell, TimeCells time) {
    const qsizetype length = time == TimeCells::Seconds ? 19 : 23;
    const auto number = [&](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const char16_t c = cell[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    if (cell.size() != length || cell[4] != u'-' || cell[7] != u'-' || cell[10] != u' ' ||
        cell[13] != u':' || cell[16] != u':' || (length == 23 && cell[19] != u'.'))
        return QDateTime::fromString(cell, TimeFormat(time));
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime clock(number(11, 2), number(14, 2), number(17, 2),
                      length == 23 ? number(20, 3) : 0);
    if (!date.isValid() || !clock.isValid()) return {};
    return QDateTime(date, clock);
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
             entry.time = ReadTime(cell, time);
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
