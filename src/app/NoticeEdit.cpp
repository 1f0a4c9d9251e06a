// The notice box: Qt's plain-text edit box with the tool's rule for appending notices.
#include "app/NoticeEdit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextCursor>

#include "app/FramePacer.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// Text for the document: "\r\n" breaks the line, a bare line feed only the row.
QString ShownText(const Text& text) {
    static const QRegularExpression bareLineFeed(QStringLiteral("(?<!\r)\n"));
    QString shown = GbkToQString(text);
    shown.replace(bareLineFeed, QString(QChar(QChar::LineSeparator)));
    return shown;
}

}  // namespace

NoticeEdit::NoticeEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A run appends lines far faster than the screen shows frames.
    m_pacer = new FramePacer(this);
}

Text NoticeEdit::WholeText() const {
    // The raw text keeps what toPlainText() would fold: in-line breaks and no-break spaces.
    QString raw = document()->toRawText();
    raw.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
    raw.replace(QChar(QChar::LineSeparator), u'\n');
    return QStringToGbk(raw);
}

void NoticeEdit::SetWholeText(const Text& text) {
    setPlainText(ShownText(text));
}

void NoticeEdit::AppendAtEnd(const Text& text) {
    m_pacer->BeforeChange();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A note the user left without a line end stays as typed; the notice goes below it rather
    // than running on from its last word.
    if (!cursor.atBlockStart()) cursor.insertBlock();
    cursor.insertText(ShownText(text));
    setTextCursor(cursor);
    ensureCursorVisible();
    document()->clearUndoRedoStacks();
}

void NoticeEdit::AddMenuActions(const QList<QAction*>& actions) {
    m_menuActions += actions;
}

QMenu* NoticeEdit::CreateContextMenu(const QPoint& position) {
    QMenu* menu = createStandardContextMenu(position);
    if (!m_menuActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_menuActions);
    }
    return menu;
}

void NoticeEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without a nested event loop of its own, as Qt's edit boxes show theirs.
    QMenu* menu = CreateContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace luckycode
