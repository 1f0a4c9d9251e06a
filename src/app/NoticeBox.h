// The notice box: a multi-line edit box that holds a long run's notices compactly.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/NoticeLines.h"
#include "text/Text.h"

class QTextLayout;

namespace luckycode {

// Lines wrap at the box's width, the vertical scroll bar is always there, and the user can
// select, type, delete, paste and undo. Text comes and goes as GBK with "\r\n" line breaks; a
// bare line feed stays inside its line and is shown as a break within it.
//
// A text document costs several hundred bytes a line; here the text is kept packed
// (NoticeLines), only the lines in view are laid out, and each line costs four bytes more for
// its count of rows on screen.
class NoticeBox : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ PlainText)
public:
    explicit NoticeBox(QWidget* parent = nullptr);
    ~NoticeBox() override;

    // The whole text, lines joined by "\r\n".
    Text WholeText() const;
    // Replaces the whole text; the caret goes to the start and nothing can be undone.
    void SetWholeText(const Text& text);
    // Moves the caret to the end, inserts `text` there unchanged and keeps the end in view.
    // The insertion cannot be undone, nor can anything the user did before it.
    void AppendAtEnd(const Text& text);

    // The text as shown, lines joined by "\n".
    QString PlainText() const;
    size_t LineCount() const { return m_lines.LineCount(); }
    // Rows on screen that line `line` takes at the current width.
    int RowsOfLine(size_t line) const;

    // A place in the text: a line and a position in that line's UTF-16 text as shown.
    struct Position {
        size_t line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    Position Caret() const { return m_caret; }
    bool CaretAtEnd() const;
    // The caret's rectangle in viewport coordinates, empty when it is out of view.
    QRect CaretRect() const;
    QString SelectedText() const;

    bool IsUndoAvailable() const { return !m_undo.empty(); }
    bool IsRedoAvailable() const { return !m_redo.empty(); }
    void Undo();
    void Redo();
    void Cut();
    void Copy() const;
    void Paste();
    void DeleteSelection();
    void SelectAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Edit {
        Position from;
        QString removed;
        QString inserted;
    };
    // A row on screen: the line it belongs to and its row within that line.
    struct Row {
        size_t line = 0;
        int row = 0;
    };

    QString ShownLine(size_t line) const;
    std::shared_ptr<QTextLayout> MakeLayout(const QString& shown) const;
    // The laid-out line, kept while it is likely to be drawn again.
    std::shared_ptr<QTextLayout> LayoutOf(size_t line) const;
    int LayoutWidth() const;
    // Counts rows again when the width or font changed since the last count.
    void SyncRows();
    void RecountRows();
    int CountRows(size_t line) const;
    void SetRowsOf(size_t line, int rows);
    void RebuildChunkRows();

    Row RowAt(int64_t absoluteRow) const;
    int64_t AbsoluteRow(Row row) const;
    int64_t CaretAbsoluteRow() const;
    // The top row that shows `absoluteRow` as the lowest row in view.
    int64_t TopShowingAtBottom(int64_t absoluteRow) const;
    void UpdateScrollRange();
    void EnsureCaretVisible();
    Position PositionAt(const QPoint& viewportPoint) const;

    Position EndPosition() const;
    // Where the caret stands after `inserted` was put in at `from`.
    static Position PositionAfter(Position from, const QString& inserted);
    Position Clamped(Position position) const;
    Position NextPosition(Position position, int direction, bool byWord) const;
    // Where the caret would stand along its row: the column it keeps across vertical moves.
    qreal CaretX() const;
    // `rows` rows down (up when negative), at `x` along the row.
    Position VerticalMove(Position position, int rows, qreal x) const;
    Position RowEdge(Position position, bool end) const;
    bool HasSelection() const { return m_anchor != m_caret; }
    QString TextBetween(Position from, Position to) const;
    // Replaces [from, to) by `inserted` ("\n" breaks lines) and puts the caret after it.
    void Replace(Position from, Position to, const QString& inserted, bool recordUndo);
    void InsertTyped(const QString& typed);
    // Takes the last edit of `from` back (`back`) or does it again, and moves it to `to`.
    void StepHistory(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
    void MoveCaret(Position to, bool select);
    void RestartBlink();

    NoticeLines m_lines;
    // Rows on screen per line at m_rowsWidth, and their sums per chunk of lines.
    std::vector<uint32_t> m_rows;
    std::vector<int64_t> m_chunkRows;
    int64_t m_totalRows = 0;
    int m_rowsWidth = -1;

    Position m_caret;
    Position m_anchor;
    qreal m_preferredX = -1;
    // Typing goes into one undo step until the caret moves or something else changes.
    bool m_typing = false;
    bool m_caretShown = true;
    QBasicTimer m_blink;
    std::vector<Edit> m_undo;
    std::vector<Edit> m_redo;

    mutable std::unordered_map<size_t, std::shared_ptr<QTextLayout>> m_layouts;
};

}  // namespace luckycode
