// Lucky codes read out of pasted text.
#include "text/PastedCodes.h"

#include <QSet>

namespace luckycode {

namespace {

constexpr qsizetype kCodeLength = 6;

// Explicit ranges, because QChar's own letter test also accepts Chinese characters, which would
// then join a code they touch into one longer run.
bool IsAsciiLetterOrDigit(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// What is left of a piece once blanks and punctuation at its ends are gone; empty for a
// separator alone.
QString Trimmed(const QString& piece) {
    qsizetype start = 0;
    qsizetype end = piece.size();
    const auto separator = [](QChar c) { return c.isSpace() || c.isPunct() || c.isSymbol(); };
    while (start < end && separator(piece[start])) ++start;
    while (end > start && separator(piece[end - 1])) --end;
    return piece.mid(start, end - start);
}

}  // namespace

PastedCodes ReadPastedCodes(const QString& pasted, const QStringList& alreadyThere) {
    // NFKC makes full-width letters, digits and punctuation half-width.
    const QString text = pasted.normalized(QString::NormalizationForm_KC);
    PastedCodes read;
    // Entries are compared as given with upper-cased codes, so a lower-case one in `alreadyThere`
    // matches nothing.
    QSet<QString> seen(alreadyThere.begin(), alreadyThere.end());
    qsizetype pieceStart = 0;
    // Records the text between the last code and `end`; relies on `pieceStart` not having moved
    // yet.
    const auto leave = [&](qsizetype end) {
        const QString piece = Trimmed(text.mid(pieceStart, end - pieceStart));
        if (!piece.isEmpty()) read.leftOut << piece;
    };
    for (qsizetype i = 0; i < text.size();) {
        if (!IsAsciiLetterOrDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && IsAsciiLetterOrDigit(text[end])) ++end;
        const QString run = text.mid(i, end - i);
        bool digit = false;
        for (const QChar c : run) digit = digit || c.isDigit();
        // "abc123" and "ABCDEF" pass, "abcdef" does not, so an ordinary lower-case word stays
        // text.
        if (run.size() == kCodeLength && (digit || run == run.toUpper())) {
            leave(i);
            const QString code = run.toUpper();
            if (seen.contains(code)) {
                ++read.repeats;
            } else {
                seen.insert(code);
                read.codes << code;
            }
            // Moves only past a code, so rejected runs stay with their surroundings: "hello world
            // ABC123" leaves out "hello world" as one piece.
            pieceStart = end;
        }
        // Skips the whole run, so no code is cut out of a longer one.
        i = end;
    }
    leave(text.size());
    return read;
}

// Neither trims nor folds: "abc123" fails here though ReadPastedCodes would take it.
bool HasCodeShape(const QString& line) {
    if (line.size() != kCodeLength) return false;
    for (const QChar c : line)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

}  // namespace luckycode
