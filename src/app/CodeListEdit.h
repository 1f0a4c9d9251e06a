// The code list box: text pasted or dropped into it is read for lucky codes, one per line.
#pragma once

#include <QPlainTextEdit>

#include "text/PastedCodes.h"
#include "text/Text.h"

namespace luckycode {

// The notice line of a paste (GBK, with CR LF): how many codes it gave, how many repeats went,
// and the first few pieces that were no code, shortened, so that nothing goes unseen.
Text PasteNotice(const PastedCodes& read);

// A paste (Ctrl+V, Shift+Insert, the context menu, the middle button) or a drop goes in as it
// is, then, as a second undo step, becomes the codes it holds, one per line; Ctrl+Z gives back
// the text as pasted. While the box holds exactly `initialText`, a paste replaces it. Typed text
// stays as typed.
class CodeListEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeListEdit(QWidget* parent = nullptr);

    // The text the box starts with (one code per line, "\n" between).
    void SetInitialText(const QString& text);

signals:
    // What a paste gave, after the box shows it.
    void pasted(const PastedCodes& read);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Makes the text between `start` and `end` the codes it holds.
    void ReadCodesOf(int start, int end);

    QString m_initialText;
    bool m_dropping = false;
};

}  // namespace luckycode
