// The code list box: text pasted or dropped into it is read for lucky codes, one per line.
#include "app/CodeListEdit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "text/CodePages.h"

namespace luckycode {

namespace {

constexpr qsizetype kPiecesShown = 3;
constexpr qsizetype kPieceLength = 12;

}  // namespace

Text PasteNotice(const PastedCodes& read) {
    QString line;
    if (!read.codes.isEmpty()) {
        line =
            QStringLiteral("粘贴的内容里有 %1 个码，已每行一个放入“幸运码”").arg(read.codes.size());
        if (read.repeats > 0) line += QStringLiteral("；去掉重复的 %1 个").arg(read.repeats);
    } else if (read.repeats > 0) {
        // Codes it had, every one in the box already: no "no code" said of them.
        line = QStringLiteral("粘贴的 %1 个码都已在“幸运码”里，没有再放入").arg(read.repeats);
    } else {
        line = QStringLiteral("粘贴的内容里没有幸运码");
    }
    if (!read.leftOut.isEmpty()) {
        QStringList shown;
        for (qsizetype i = 0; i < std::min(kPiecesShown, read.leftOut.size()); ++i) {
            const QString& piece = read.leftOut[i];
            shown << QStringLiteral("“%1”").arg(
                piece.size() > kPieceLength ? piece.left(kPieceLength) + u'…' : piece);
        }
        line += QStringLiteral("；不是码的部分没有放入：%1").arg(shown.join(u'、'));
        if (read.leftOut.size() > kPiecesShown)
            line += QStringLiteral("等 %1 处").arg(read.leftOut.size());
    }
    return QStringToGbk(line + QStringLiteral("\r\n"));
}

CodeListEdit::CodeListEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CodeListEdit::SetInitialText(const QString& text) {
    m_initialText = text;
    setPlainText(text);
}

void CodeListEdit::dropEvent(QDropEvent* event) {
    m_dropping = true;
    QPlainTextEdit::dropEvent(event);
    m_dropping = false;
}

void CodeListEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // The codes the box starts with make way for the first paste.
    if (!m_initialText.isEmpty() && toPlainText() == m_initialText) selectAll();
    const int start = textCursor().selectionStart();
    // The raw text first, as its own undo step, so that Ctrl+Z gives it back.
    QPlainTextEdit::insertFromMimeData(source);
    const int end = textCursor().position();
    // A drop is one undo step of its own with whatever happens inside it: the codes come after.
    if (m_dropping)
        QMetaObject::invokeMethod(
            this, [this, start, end] { ReadCodesOf(start, end); }, Qt::QueuedConnection);
    else
        ReadCodesOf(start, end);
}

void CodeListEdit::ReadCodesOf(int start, int end) {
    const int length = document()->characterCount() - 1;
    if (start < 0 || end > length || start > end) return;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    const QString raw = cursor.selectedText();

    // The codes of the rest of the box, so that a code is there once.
    QTextCursor before(document());
    before.setPosition(0);
    before.setPosition(start, QTextCursor::KeepAnchor);
    QTextCursor after(document());
    after.setPosition(end);
    after.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QStringList already;
    for (const QString& part : {before.selectedText(), after.selectedText()})
        for (const QString& line : part.split(QChar::ParagraphSeparator, Qt::SkipEmptyParts))
            already << line.trimmed().toUpper();
    const PastedCodes read =
        ReadPastedCodes(QString(raw).replace(QChar::ParagraphSeparator, u'\n'), already);

    // One code per line, on lines of their own beside what the box holds.
    QString lines = read.codes.join(u'\n');
    const QString text = document()->toPlainText();
    if (!lines.isEmpty() && start > 0 && text[start - 1] != u'\n') lines.prepend(u'\n');
    if (!lines.isEmpty() && end < text.size() && text[end] != u'\n') lines.append(u'\n');
    cursor.beginEditBlock();
    cursor.insertText(lines);
    cursor.endEditBlock();
    setTextCursor(cursor);
    emit pasted(read);
}

}  // namespace luckycode
