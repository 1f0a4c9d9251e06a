// The key filter of the number boxes: characters other than digits and "-" are ignored, whether
// typed or committed by an input method.
#pragma once

#include <QObject>

namespace luckycode {

// Installed on a line edit, swallows key presses that would type a printable character other
// than 0-9 and "-", and takes every other character out of the text an input method commits.
// Control keys (backspace, arrows, Ctrl+V) pass, so pasted text is not filtered.
class NumberKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace luckycode
