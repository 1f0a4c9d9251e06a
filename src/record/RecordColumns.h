// The record's columns, each stated once: its header, how an entry's cell is written and how it
// is read back. The clipboard table, the CSV export and the progress file all come from it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "record/RunRecord.h"

namespace luckycode {

// How a table writes its times: the clipboard and the export to the second, the progress file
// to the millisecond.
enum class TimeCells { Seconds, Milliseconds };

struct RecordColumn {
    const char* header;  // UTF-8
    QString (*write)(const RunRecordEntry& entry, TimeCells time);
    void (*read)(RunRecordEntry& entry, const QString& cell, TimeCells time);
};

// The columns in the order the tables give them.
const std::vector<RecordColumn>& RecordColumns();

// Every column's header, in order.
QStringList RecordHeader();
// Every column's cell of `entry`, in order.
QStringList RecordCells(const RunRecordEntry& entry, TimeCells time);
// The column whose header is `header`; none for a header no column has.
std::optional<size_t> RecordColumnNamed(const QString& header);

}  // namespace luckycode
