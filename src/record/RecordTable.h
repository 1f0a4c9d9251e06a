// The run record as text: the table on the clipboard and the files it is exported as.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <vector>

namespace luckycode {

class RunRecord;

// The record as a table: the header row of its columns, then a row per entry; rows end in
// `rowEnd`. A cell that holds `separator`, a double quote, CR or LF is put in double quotes with
// its double quotes doubled (RFC 4180), so a line break inside a message stays inside its cell.
// A cell that starts with "=", "+", "-", "@", a tab, CR or "'" gets a leading "'" so that no
// spreadsheet runs a service's text as a formula (CsvRow).
QString RecordTable(const RunRecord& record, QChar separator, const QString& rowEnd);
// Tab-separated rows with the header, as spreadsheets take a paste.
QString RecordTabText(const RunRecord& record);
// CSV as RFC 4180 gives it (CR LF row ends), UTF-8 with a byte-order mark so that spreadsheet
// programs read the Chinese text as UTF-8.
QByteArray RecordCsv(const RunRecord& record);

// A kind of file the record is exported as: one row each, from which the export command and its
// dialog are made.
struct RecordFormat {
    const char* suffix;                            // the file name's ending: "csv"
    const char* filter;                            // what a file dialog shows, UTF-8
    QByteArray (*bytes)(const RunRecord& record);  // the whole file
};

// Every format, CSV first.
const std::vector<RecordFormat>& RecordFormats();
// The format whose suffix is `suffix`; null for none.
const RecordFormat* RecordFormatOf(const char* suffix);

}  // namespace luckycode
