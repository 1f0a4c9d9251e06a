// The notice box: Qt's plain-text edit box with the tool's rule for appending notices.
#include "app/NoticeEdit.h"

#include <QRegularExpression>
#include <QTextCursor>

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
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ShownText(text));
    setTextCursor(cursor);
    ensureCursorVisible();
    document()->clearUndoRedoStacks();
}

}  // namespace luckycode
