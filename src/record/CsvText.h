// CSV as RFC 4180 gives it, written safe for spreadsheets and read back.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace luckycode {

// One row without its end. A cell that holds `separator`, a double quote, CR or LF is put in
// double quotes with its double quotes doubled, so a line break inside a message stays inside
// its cell. A cell that starts with "=", "+", "-", "@", a tab or CR gets a leading "'" so that
// no spreadsheet runs a service's text as a formula, and so does one that starts with "'", so
// that every cell reads back exactly.
QString CsvRow(const QStringList& cells, QChar separator);

// The rows of `text`, comma-separated, each ended by CR LF or LF; CsvRow's leading "'" before a
// formula character is taken off again. `complete` is how many characters of `text` the rows
// take: a last row with no line end, or one inside an open quote, is left out (a write cut
// short), and so is everything after it.
struct CsvRows {
    std::vector<QStringList> rows;
    qsizetype complete = 0;
};
CsvRows ReadCsv(const QString& text);

}  // namespace luckycode
