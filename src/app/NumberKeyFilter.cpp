// The key filter of the number boxes.
#include "app/NumberKeyFilter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace luckycode {

namespace {

bool Admitted(QChar ch) {
    return (ch >= u'0' && ch <= u'9') || ch == u'-';
}

}  // namespace

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // Text an input method commits obeys the rule of typed keys; the pre-edit text it
        // shows meanwhile is not the box's text and stays as it is.
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString kept;
        for (const QChar ch : input->commitString())
            if (Admitted(ch)) kept += ch;
        if (kept == input->commitString()) return false;
        QInputMethodEvent filtered(input->preeditString(), input->attributes());
        filtered.setCommitString(kept, input->replacementStart(), input->replacementLength());
        QCoreApplication::sendEvent(watched, &filtered);
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A shortcut with Ctrl or Meta types nothing; let the box handle it (paste, undo, select all).
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString typed = key->text();
    for (const QChar ch : typed) {
        if (!ch.isPrint()) continue;
        if (Admitted(ch)) continue;
        return true;
    }
    return false;
}

}  // namespace luckycode
