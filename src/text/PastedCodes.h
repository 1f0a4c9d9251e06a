// Lucky codes read out of pasted text: a chat message, a spreadsheet's cells, a web table.
#pragma once

#include <QString>
#include <QStringList>

namespace luckycode {

// What a paste gave.
struct PastedCodes {
    QStringList codes;    // in the order found, each once, upper-cased
    int repeats = 0;      // codes found again, in the paste or among `alreadyThere`
    QStringList leftOut;  // the pieces that were no code, trimmed, in the order found
};

// After full-width characters are made half-width, every run of six ASCII letters and digits
// that stands between other characters (blanks, punctuation of either width, Chinese text,
// line breaks, the ends) and holds a digit is a code; a run of six letters without a digit
// counts only where it was written in capitals. `alreadyThere`: codes the box holds already.
PastedCodes ReadPastedCodes(const QString& pasted, const QStringList& alreadyThere = {});

// Whether `line` has a lucky code's shape: six of A-Z and 0-9.
bool HasCodeShape(const QString& line);

}  // namespace luckycode
