// CSV as RFC 4180 gives it, written safe for spreadsheets and read back.
#include "record/CsvText.h"

namespace luckycode {

namespace {

// Spreadsheets run a cell that starts with one of these as a formula; the service's text must
// not be able to do that, so such a cell gets a leading apostrophe, which they show as text.
bool StartsLikeAFormula(const QString& text) {
    return !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front());
}

// A cell that starts with the guard itself gets one too, so that reading takes exactly one off.
bool NeedsGuard(const QString& text) {
    return StartsLikeAFormula(text) || text.startsWith(u'\'');
}

QString Cell(const QString& cellText, QChar separator) {
    const QString text = NeedsGuard(cellText) ? u'\'' + cellText : cellText;
    const bool quoted = text.contains(separator) || text.contains(u'"') || text.contains(u'\r') ||
                        text.contains(u'\n');
    if (!quoted) return text;
    QString doubled = text;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString Uncell(const QString& cell) {
    if (cell.size() >= 2 && cell.front() == u'\'' && NeedsGuard(cell.mid(1))) return cell.mid(1);
    return cell;
}

}  // namespace

QString CsvRow(const QStringList& cells, QChar separator) {
    QStringList row;
    for (const QString& cell : cells) row << Cell(cell, separator);
    return row.join(separator);
}

CsvRows ReadCsv(const QString& text) {
    CsvRows result;
    QStringList row;
    QString cell;
    bool quoted = false;
    const qsizetype size = text.size();
    // Plain characters are taken a run at a time, not one by one: a long file's resume reads
    // every cell of it.
    qsizetype run = 0;
    const auto take = [&](qsizetype end) {
        if (end > run) cell += QStringView(text).mid(run, end - run);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"') continue;
            take(i);
            if (i + 1 < size && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else {
                quoted = false;
            }
            run = i + 1;
            continue;
        }
        if (c == u'"') {
            take(i);
            quoted = true;
            run = i + 1;
        } else if (c == u',') {
            take(i);
            row << Uncell(cell);
            cell.clear();
            run = i + 1;
        } else if (c == u'\n' || (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')) {
            take(i);
            if (c == u'\r') ++i;
            row << Uncell(cell);
            cell.clear();
            result.rows.push_back(std::move(row));
            row.clear();
            result.complete = i + 1;
            run = i + 1;
        }
    }
    return result;
}

}  // namespace luckycode
