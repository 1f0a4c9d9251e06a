// The key filter of the number boxes.
#include "app/NumberKeyFilter.h"

#include <QKeyEvent>

namespace luckycode {

bool NumberKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A shortcut with Ctrl or Meta types nothing; let the box handle it (paste, undo, select all).
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString typed = key->text();
    for (const QChar ch : typed) {
        if (!ch.isPrint()) continue;
        if ((ch >= u'0' && ch <= u'9') || ch == u'-') continue;
        return true;
    }
    return false;
}

}  // namespace luckycode
