// The notice box: a multi-line edit box that holds a long run's notices compactly.
#include "app/NoticeBox.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>

#include "text/CodePages.h"

namespace luckycode {

namespace {

// Space between the frame and the text, as a plain text edit leaves it.
constexpr int kMargin = 4;
// Lines per sum of rows, so that finding a row walks a few hundred numbers at most.
constexpr size_t kChunk = 256;
// Laid-out lines kept: a screenful and some to spare.
constexpr size_t kKeptLayouts = 64;
// Undo steps kept; each may hold a large removed text.
constexpr size_t kUndoSteps = 100;

// The store's text for shown text: line breaks become "\r\n" and in-line breaks line feeds.
Text StoredText(QString shown) {
    // The order matters: real breaks grow to "\r\n" first, and only then do line separators become
    // bare line feeds. The other way round, the line feeds made from separators would also turn
    // into "\r\n" and split one line into two.
    shown.replace(u'\n', QStringLiteral("\r\n"));
    shown.replace(QChar(QChar::LineSeparator), u'\n');
    return QStringToGbk(shown);
}

// Rows a laid-out line takes; an empty line still takes one.
int RowsIn(const QTextLayout& layout) {
    return std::max(1, layout.lineCount());
}

// Assistive tools see an editable multi-line text whose value is the box's text.
class NoticeBoxAccessible : public QAccessibleWidget {
public:
    explicit NoticeBoxAccessible(NoticeBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The value is read afresh from the store on each query. Other kinds of text, such as the
    // name, are left to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return static_cast<NoticeBox*>(widget())->PlainText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.focusable = true;
        return state;
    }
};

// Qt calls the factory for objects of other classes too, so anything that is not a NoticeBox gets
// nullptr and is left to the remaining factories.
QAccessibleInterface* AccessibleNoticeBox(const QString&, QObject* object) {
    auto* box = qobject_cast<NoticeBox*>(object);
    return box ? new NoticeBoxAccessible(box) : nullptr;
}

}  // namespace

// An empty box counts as one line of one row. RowAt clamps to m_totalRows - 1 and EndPosition
// takes the last line, so the row tables must not start out empty.
NoticeBox::NoticeBox(QWidget* parent)
    : QAbstractScrollArea(parent), m_rows{1}, m_chunkRows{1}, m_totalRows(1) {
    // The initialiser of a function-local static runs once per process, so the factory is
    // installed once however many boxes are created.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&AccessibleNoticeBox);
        return true;
    }();
    (void)accessibleInstalled;
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    // With the bar permanently in place, the viewport keeps its width as text arrives. A bar that
    // came and went would change the wrap width and force a recount of every line.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

NoticeBox::~NoticeBox() = default;

// ---- text and rows ----

QString NoticeBox::ShownLine(size_t line) const {
    // Columns throughout this class index this shown text, not the bytes in the store. The line
    // separator replaces one character with one, so columns stay the same across the swap.
    QString shown = GbkToQString(m_lines.Line(line));
    // A bare line feed from the server breaks the row but not the line.
    shown.replace(u'\n', QChar(QChar::LineSeparator));
    return shown;
}

int NoticeBox::LayoutWidth() const {
    // The lower bound of 1 gives the layout a usable width in a tiny viewport, and means that a
    // m_rowsWidth of -1 can't match the result.
    return std::max(1, viewport()->width() - 2 * kMargin);
}

std::shared_ptr<QTextLayout> NoticeBox::MakeLayout(const QString& shown) const {
    auto layout = std::make_shared<QTextLayout>(shown, font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // The width the rows were counted at, so that a line's layout and its count agree even
    // between a resize and the recount that follows it.
    const qreal width = m_rowsWidth > 0 ? m_rowsWidth : LayoutWidth();
    qreal y = 0;
    layout->beginLayout();
    // createLine returns an invalid row once the text is used up. Rows are stacked by their own
    // heights, so y values inside a layout start at 0 at the line's top.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

std::shared_ptr<QTextLayout> NoticeBox::LayoutOf(size_t line) const {
    // The cache is keyed by line number, so any change that alters a line's text, shifts its
    // number or changes width or font must drop the affected entries first.
    if (const auto kept = m_layouts.find(line); kept != m_layouts.end()) return kept->second;
    // Clearing comes before the new entry goes in, so the layout just returned is still held by
    // the cache. Callers that keep a QTextLine but not the shared pointer depend on this, because
    // a QTextLine refers into its layout. A caller that needs a layout across further LayoutOf
    // calls must hold the pointer.
    if (m_layouts.size() >= kKeptLayouts) m_layouts.clear();
    auto layout = MakeLayout(ShownLine(line));
    m_layouts.emplace(line, layout);
    return layout;
}

int NoticeBox::CountRows(size_t line) const {
    return RowsIn(*LayoutOf(line));
}

int NoticeBox::RowsOfLine(size_t line) const {
    return line < m_rows.size() ? int(m_rows[line]) : 0;
}

void NoticeBox::SyncRows() {
    // Cheap when the width is unchanged, so entry points that rely on the row tables can call it
    // freely before using them.
    if (m_rowsWidth != LayoutWidth()) RecountRows();
}

void NoticeBox::RecountRows() {
    m_layouts.clear();
    // Set before the loop because MakeLayout wraps at m_rowsWidth; otherwise the rows would be
    // counted at the old width.
    m_rowsWidth = LayoutWidth();
    const size_t count = m_lines.LineCount();
    m_rows.assign(count, 1);
    for (size_t line = 0; line < count; ++line) {
        // Not kept: a whole recount would only push the lines in view out of the cache.
        m_rows[line] = uint32_t(RowsIn(*MakeLayout(ShownLine(line))));
    }
    RebuildChunkRows();
    UpdateScrollRange();
}

void NoticeBox::SetRowsOf(size_t line, int rows) {
    if (line == m_rows.size()) {
        m_rows.push_back(0);
        if (line / kChunk == m_chunkRows.size()) m_chunkRows.push_back(0);
    }
    const int64_t change = int64_t(rows) - int64_t(m_rows[line]);
    m_rows[line] = uint32_t(rows);
    m_chunkRows[line / kChunk] += change;
    m_totalRows += change;
}

void NoticeBox::RebuildChunkRows() {
    // Rounds up, so that a part-filled last chunk has a sum too: 257 lines give (257 + 255) / 256
    // = 2 chunks.
    m_chunkRows.assign((m_rows.size() + kChunk - 1) / kChunk, 0);
    m_totalRows = 0;
    for (size_t line = 0; line < m_rows.size(); ++line) {
        m_chunkRows[line / kChunk] += m_rows[line];
        m_totalRows += m_rows[line];
    }
}

NoticeBox::Row NoticeBox::RowAt(int64_t absoluteRow) const {
    // Out-of-range rows land on the first or last row; VerticalMove relies on this at both ends of
    // the text.
    absoluteRow = std::clamp<int64_t>(absoluteRow, 0, m_totalRows - 1);
    int64_t before = 0;
    size_t chunk = 0;
    while (chunk + 1 < m_chunkRows.size() && before + m_chunkRows[chunk] <= absoluteRow)
        before += m_chunkRows[chunk++];
    size_t line = chunk * kChunk;
    while (line + 1 < m_rows.size() && before + m_rows[line] <= absoluteRow)
        before += m_rows[line++];
    return {line, int(absoluteRow - before)};
}

int64_t NoticeBox::AbsoluteRow(Row row) const {
    const size_t chunk = row.line / kChunk;
    int64_t before = 0;
    for (size_t i = 0; i < chunk; ++i) before += m_chunkRows[i];
    for (size_t line = chunk * kChunk; line < row.line; ++line) before += m_rows[line];
    return before + row.row;
}

int64_t NoticeBox::CaretAbsoluteRow() const {
    const QTextLine row = LayoutOf(m_caret.line)->lineForTextPosition(m_caret.column);
    return AbsoluteRow({m_caret.line, row.isValid() ? row.lineNumber() : 0});
}

// Finds the smallest top row that still shows `absoluteRow` in full, by adding up real row heights
// upwards. With room for 100 pixels and rows of 20, row 9 gives top 5: rows 5 to 9 fill the 100
// exactly, and row 4 would make 120. A row taller than the room is returned as its own top.
int64_t NoticeBox::TopShowingAtBottom(int64_t absoluteRow) const {
    const qreal room = viewport()->height() - 2 * kMargin;
    Row row = RowAt(absoluteRow);
    int64_t top = absoluteRow;
    qreal used = LayoutOf(row.line)->lineAt(row.row).height();
    while (top > 0) {
        if (row.row > 0) {
            --row.row;
        } else {
            --row.line;
            row.row = int(m_rows[row.line]) - 1;
        }
        used += LayoutOf(row.line)->lineAt(row.row).height();
        if (used > room) break;
        --top;
    }
    return top;
}

void NoticeBox::UpdateScrollRange() {
    const int rowHeight = std::max(1, fontMetrics().lineSpacing());
    QScrollBar* bar = verticalScrollBar();
    // The bar's value is the absolute row at the top of the view, not a pixel offset. Its maximum
    // is the top row that puts the last row at the bottom, so the view doesn't scroll on into
    // blank space.
    bar->setRange(0, int(TopShowingAtBottom(m_totalRows - 1)));
    bar->setPageStep(std::max(1, (viewport()->height() - 2 * kMargin) / rowHeight));
    bar->setSingleStep(1);
}

void NoticeBox::EnsureCaretVisible() {
    // Scrolls by the least amount: a caret above the view becomes the top row, one below it
    // becomes the bottom row, and one in view moves nothing. The range must be current beforehand,
    // because setValue clamps to it.
    const int64_t caretRow = CaretAbsoluteRow();
    QScrollBar* bar = verticalScrollBar();
    if (caretRow < bar->value()) {
        bar->setValue(int(caretRow));
    } else if (const int64_t top = TopShowingAtBottom(caretRow); top > bar->value()) {
        bar->setValue(int(top));
    }
}

// ---- positions ----

NoticeBox::Position NoticeBox::EndPosition() const {
    // Counts on the store having at least one line even when it is empty; with a count of 0 the
    // subtraction would wrap round.
    const size_t last = m_lines.LineCount() - 1;
    return {last, int(ShownLine(last).size())};
}

bool NoticeBox::CaretAtEnd() const {
    return m_caret == EndPosition();
}

NoticeBox::Position NoticeBox::PositionAfter(Position from, const QString& inserted) {
    const qsizetype lastBreak = inserted.lastIndexOf(u'\n');
    if (lastBreak < 0) return {from.line, from.column + int(inserted.size())};
    return {from.line + size_t(inserted.count(u'\n')), int(inserted.size() - lastBreak - 1)};
}

NoticeBox::Position NoticeBox::Clamped(Position position) const {
    position.line = std::min(position.line, m_lines.LineCount() - 1);
    position.column = std::clamp(position.column, 0, int(ShownLine(position.line).size()));
    return position;
}

NoticeBox::Position NoticeBox::NextPosition(Position position, int direction, bool byWord) const {
    const auto layout = LayoutOf(position.line);
    const QTextLayout::CursorMode mode =
        byWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    // The break between two lines counts as one step: going right from a line's end leads to
    // column 0 of the next, and going left from column 0 leads to the previous line's end.
    // Backspace and Delete use the same steps, so at a line's edge they remove the break and join
    // the lines. At either end of the text the position comes back unchanged.
    if (direction > 0) {
        if (position.column < layout->text().size())
            return {position.line, layout->nextCursorPosition(position.column, mode)};
        if (position.line + 1 < m_lines.LineCount()) return {position.line + 1, 0};
        return position;
    }
    if (position.column > 0)
        return {position.line, layout->previousCursorPosition(position.column, mode)};
    if (position.line > 0) return {position.line - 1, int(ShownLine(position.line - 1).size())};
    return position;
}

qreal NoticeBox::CaretX() const {
    // A negative value means that no column is being held; otherwise a run of vertical moves keeps
    // aiming at the x it started from, even after crossing shorter rows.
    if (m_preferredX >= 0) return m_preferredX;
    return LayoutOf(m_caret.line)->lineForTextPosition(m_caret.column).cursorToX(m_caret.column);
}

NoticeBox::Position NoticeBox::VerticalMove(Position position, int rows, qreal x) const {
    const QTextLine row = LayoutOf(position.line)->lineForTextPosition(position.column);
    // Moves by wrapped rows, not by lines, so one step down inside a long line stays in that line.
    const Row target = RowAt(AbsoluteRow({position.line, row.lineNumber()}) + rows);
    return {target.line, LayoutOf(target.line)->lineAt(target.row).xToCursor(x)};
}

NoticeBox::Position NoticeBox::RowEdge(Position position, bool end) const {
    const auto layout = LayoutOf(position.line);
    const QTextLine row = layout->lineForTextPosition(position.column);
    // Works on the wrapped row that holds the position, so Home inside a long line goes to that
    // row's start and not to the line's.
    if (!end) return {position.line, row.textStart()};
    int column = row.textStart() + row.textLength();
    // A wrapped row ends before the blank it broke at, so the caret stays on this row.
    if (row.lineNumber() < layout->lineCount() - 1 && column > row.textStart() &&
        layout->text().at(column - 1).isSpace())
        --column;
    return {position.line, column};
}

NoticeBox::Position NoticeBox::PositionAt(const QPoint& point) const {
    const Row first = RowAt(verticalScrollBar()->value());
    size_t line = first.line;
    // The first line may be partly scrolled off, so its top can lie above the viewport;
    // subtracting the first visible row's y puts that row at the margin.
    qreal lineTop = kMargin - LayoutOf(line)->lineAt(first.row).y();
    for (;; ++line) {
        const auto layout = LayoutOf(line);
        const qreal bottom = lineTop + layout->boundingRect().height();
        // The last line takes any point below the text, and its last row likewise, so the search
        // ends with a position for every point.
        if (point.y() < bottom || line + 1 == m_lines.LineCount()) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine row = layout->lineAt(i);
                if (point.y() < lineTop + row.y() + row.height() || i == layout->lineCount() - 1)
                    return {line, row.xToCursor(point.x() - kMargin)};
            }
            return {line, 0};
        }
        lineTop = bottom;
    }
}

QRect NoticeBox::CaretRect() const {
    const int64_t caretRow = CaretAbsoluteRow();
    int64_t row = verticalScrollBar()->value();
    // An empty rectangle stands for a caret above the view or not fully visible at its bottom.
    if (caretRow < row) return {};
    qreal y = kMargin;
    for (; row < caretRow && y < viewport()->height(); ++row) {
        const Row at = RowAt(row);
        y += LayoutOf(at.line)->lineAt(at.row).height();
    }
    const auto layout = LayoutOf(m_caret.line);
    const QTextLine line = layout->lineForTextPosition(m_caret.column);
    if (y + line.height() > viewport()->height()) return {};
    const int x = kMargin + qRound(line.cursorToX(m_caret.column));
    return QRect(x, qRound(y), 1, qRound(line.height()));
}

QString NoticeBox::TextBetween(Position from, Position to) const {
    // `from` must not come after `to`. Lines are joined by a single "\n", while in-line breaks
    // stay line separators, so the result can later go back through Replace without turning one
    // kind into the other.
    if (from.line == to.line) return ShownLine(from.line).mid(from.column, to.column - from.column);
    QString text = ShownLine(from.line).mid(from.column);
    for (size_t line = from.line + 1; line < to.line; ++line) text += u'\n' + ShownLine(line);
    text += u'\n' + ShownLine(to.line).left(to.column);
    return text;
}

QString NoticeBox::SelectedText() const {
    QString text = TextBetween(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
    // For other programs both kinds of break become plain line feeds; unlike TextBetween's result,
    // this text no longer tells them apart.
    text.replace(QChar(QChar::LineSeparator), u'\n');
    return text;
}

// ---- changes ----

Text NoticeBox::WholeText() const {
    return m_lines.WholeText();
}

QString NoticeBox::PlainText() const {
    QString text = GbkToQString(m_lines.WholeText());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Starts afresh: the history is dropped because its positions refer to the old text, and the caret
// and view go to the top, where AppendAtEnd would go to the end.
void NoticeBox::SetWholeText(const Text& text) {
    m_lines.SetWholeText(text);
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
    m_caret = m_anchor = Position{};
    m_preferredX = -1;
    RecountRows();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void NoticeBox::AppendAtEnd(const Text& text) {
    // The tables must match the lines before the append, since SetRowsOf can only extend them by
    // the next line.
    SyncRows();
    const size_t lastBefore = m_lines.LineCount() - 1;
    m_lines.Append(text);
    // The appended text may continue the last line, so that line's layout is stale and its rows
    // are counted again along with the new lines. Earlier lines keep their counts, and so the cost
    // follows the size of the addition rather than that of the whole text.
    m_layouts.erase(lastBefore);
    for (size_t line = lastBefore; line < m_lines.LineCount(); ++line)
        SetRowsOf(line, CountRows(line));
    // An append ends the undo history and any selection, and the caret goes to the end so that the
    // new text is in view.
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
    m_caret = m_anchor = EndPosition();
    m_preferredX = -1;
    UpdateScrollRange();
    EnsureCaretVisible();
    viewport()->update();
}

// The one path for edits by hand, undo and redo. `from` must not come after `to`; equal positions
// make it a plain insertion, and an empty `inserted` a plain deletion.
void NoticeBox::Replace(Position from, Position to, const QString& inserted, bool recordUndo) {
    SyncRows();
    m_typing = false;
    // Must be read before ReplaceLines below, which discards the old text.
    const QString removed = recordUndo ? TextBetween(from, to) : QString();
    const Text stored = StoredText(ShownLine(from.line).left(from.column) + inserted +
                                   ShownLine(to.line).mid(to.column));
    const size_t oldCount = to.line - from.line + 1;
    const size_t countBefore = m_lines.LineCount();
    m_lines.ReplaceLines(from.line, oldCount, stored);
    // The lines that now stand in place of the old ones: with 10 lines, of which 3 became one, 8 +
    // 3 - 10 = 1.
    const size_t newCount = m_lines.LineCount() + oldCount - countBefore;

    // Lines after the edit may have new numbers, so the whole cache goes, not just the edited
    // lines.
    m_layouts.clear();
    m_rows.erase(m_rows.begin() + ptrdiff_t(from.line), m_rows.begin() + ptrdiff_t(to.line + 1));
    m_rows.insert(m_rows.begin() + ptrdiff_t(from.line), newCount, 1);
    for (size_t line = from.line; line < from.line + newCount; ++line)
        m_rows[line] = uint32_t(CountRows(line));
    // Inserting or removing lines shifts later ones across chunk borders, so the sums are rebuilt
    // rather than adjusted as in SetRowsOf.
    RebuildChunkRows();

    if (recordUndo) {
        m_undo.push_back({from, removed, inserted});
        if (m_undo.size() > kUndoSteps) m_undo.erase(m_undo.begin());
        // A new edit makes the undone steps unusable, since their positions belong to a text that
        // no longer exists.
        m_redo.clear();
    }
    // Clamped against the line as stored, in case the conversion to GBK and back changed its
    // length.
    m_caret = m_anchor = Clamped(PositionAfter(from, inserted));
    m_preferredX = -1;
    UpdateScrollRange();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
}

void NoticeBox::InsertTyped(const QString& typed) {
    // Typing "a", "b", "c" in a row makes one undo step whose `inserted` grows to "abc". A line
    // break gets a step of its own, and a selection, a caret move or another edit also ends the
    // run. This is read before Replace, which resets m_typing.
    const bool joinStep = m_typing && !HasSelection() && !m_undo.empty() && typed != u"\n";
    Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), typed, !joinStep);
    if (joinStep) m_undo.back().inserted += typed;
    m_typing = typed != u"\n";
}

void NoticeBox::DeleteSelection() {
    if (HasSelection()) Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), {}, true);
}

void NoticeBox::Undo() {
    StepHistory(m_undo, m_redo, true);
}

void NoticeBox::Redo() {
    StepHistory(m_redo, m_undo, false);
}

void NoticeBox::StepHistory(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
    if (from.empty()) return;
    // The step holds a start, the text removed and the text inserted. Undo replaces the inserted
    // text by the removed one, and redo the reverse; the end of the range follows from the start
    // and the text now standing there.
    Edit edit = std::move(from.back());
    from.pop_back();
    const QString& now = back ? edit.inserted : edit.removed;
    const QString& then = back ? edit.removed : edit.inserted;
    // Recording is off, as it would add a step and clear the redo list in the middle of the move.
    // The edit is handed to the other list only afterwards, because `now` and `then` refer into
    // it.
    Replace(edit.from, Clamped(PositionAfter(edit.from, now)), then, false);
    to.push_back(std::move(edit));
}

void NoticeBox::Copy() const {
    // Without a selection the clipboard keeps what it had, which also makes Cut do nothing.
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void NoticeBox::Cut() {
    Copy();
    DeleteSelection();
}

void NoticeBox::Paste() {
    QString pasted = QGuiApplication::clipboard()->text();
    if (pasted.isEmpty()) return;
    // Positions and PositionAfter count "\n" as the line break, so pasted "\r\n" is reduced to it;
    // StoredText restores the store's form.
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), pasted, true);
}

void NoticeBox::SelectAll() {
    m_anchor = Position{};
    m_caret = EndPosition();
    m_typing = false;
    EnsureCaretVisible();
    viewport()->update();
}

void NoticeBox::MoveCaret(Position to, bool select) {
    // The anchor stays behind when selecting, so the selection is whatever lies between it and the
    // caret; moving both leaves none.
    m_caret = to;
    if (!select) m_anchor = to;
    m_preferredX = -1;
    m_typing = false;
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
}

void NoticeBox::RestartBlink() {
    // The caret shows at once after a move or edit instead of waiting for its next phase. The
    // flash time covers a full on-off cycle, so 1000 ms toggles every 500. With a time of 0 or
    // less it stays on steadily.
    m_caretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

// ---- events ----

void NoticeBox::paintEvent(QPaintEvent*) {
    SyncRows();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const Position selectionStart = std::min(m_anchor, m_caret);
    const Position selectionEnd = std::max(m_anchor, m_caret);
    const Row first = RowAt(verticalScrollBar()->value());
    // The first line is drawn from its own top, which may lie above the viewport, and the painter
    // clips the rows scrolled off.
    qreal y = kMargin - LayoutOf(first.line)->lineAt(first.row).y();
    for (size_t line = first.line; line < m_lines.LineCount() && y < viewport()->height(); ++line) {
        const auto layout = LayoutOf(line);
        QList<QTextLayout::FormatRange> selections;
        if (HasSelection() && line >= selectionStart.line && line <= selectionEnd.line) {
            QTextLayout::FormatRange range;
            // The selection is cut into one range per line: from its start column on the first
            // line, up to its end column on the last, and the full text in between. Empty lines
            // give length 0 and no range.
            range.start = line == selectionStart.line ? selectionStart.column : 0;
            const int end =
                line == selectionEnd.line ? selectionEnd.column : int(layout->text().size());
            range.length = end - range.start;
            range.format.setBackground(palette().highlight());
            range.format.setForeground(palette().highlightedText());
            if (range.length > 0) selections.append(range);
        }
        const QPointF origin(kMargin, y);
        layout->draw(&painter, origin, selections);
        if (line == m_caret.line && hasFocus() && m_caretShown)
            layout->drawCursor(&painter, origin, m_caret.column, 1);
        y += layout->boundingRect().height();
    }
}

void NoticeBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncRows();
    // Needed even when SyncRows finds the width unchanged, because a new height changes how many
    // rows fit.
    UpdateScrollRange();
}

void NoticeBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font leaves the width as it was, so SyncRows would see nothing to do; -1 matches
        // no layout width and forces the recount.
        m_rowsWidth = -1;
        SyncRows();
    }
    viewport()->update();
}

void NoticeBox::scrollContentsBy(int, int) {
    // The bar counts rows, whose heights may differ, so the view is repainted instead of shifting
    // its pixels by the given amount.
    viewport()->update();
}

void NoticeBox::keyPressEvent(QKeyEvent* event) {
    SyncRows();
    const struct {
        QKeySequence::StandardKey key;
        void (NoticeBox::*action)();
    } commands[] = {
        {QKeySequence::SelectAll, &NoticeBox::SelectAll}, {QKeySequence::Undo, &NoticeBox::Undo},
        {QKeySequence::Redo, &NoticeBox::Redo},           {QKeySequence::Cut, &NoticeBox::Cut},
        {QKeySequence::Paste, &NoticeBox::Paste},
    };
    for (const auto& command : commands) {
        if (event->matches(command.key)) {
            (this->*command.action)();
            return;
        }
    }
    // Copy is const, so its member pointer has another type than the table's and it is matched
    // separately.
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }

    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool byWord = event->modifiers() & Qt::ControlModifier;
    const Position start = std::min(m_anchor, m_caret);
    const Position end = std::max(m_anchor, m_caret);
    switch (event->key()) {
        case Qt::Key_Left:
            // Without Shift, an arrow key first collapses a selection to its near edge instead of
            // stepping from the caret.
            MoveCaret(HasSelection() && !select ? start : NextPosition(m_caret, -1, byWord),
                      select);
            return;
        case Qt::Key_Right:
            MoveCaret(HasSelection() && !select ? end : NextPosition(m_caret, 1, byWord), select);
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int page = verticalScrollBar()->pageStep();
            const int rows = event->key() == Qt::Key_Up       ? -1
                             : event->key() == Qt::Key_Down   ? 1
                             : event->key() == Qt::Key_PageUp ? -page
                                                              : page;
            // Read before the move and put back after it, because MoveCaret resets m_preferredX.
            // This keeps the column across repeated vertical moves.
            const qreal x = CaretX();
            MoveCaret(VerticalMove(m_caret, rows, x), select);
            m_preferredX = x;
            return;
        }
        case Qt::Key_Home:
            MoveCaret(byWord ? Position{} : RowEdge(m_caret, false), select);
            return;
        case Qt::Key_End:
            MoveCaret(byWord ? EndPosition() : RowEdge(m_caret, true), select);
            return;
        case Qt::Key_Backspace:
            if (HasSelection())
                DeleteSelection();
            else if (m_caret != Position{})
                Replace(NextPosition(m_caret, -1, byWord), m_caret, {}, true);
            return;
        case Qt::Key_Delete:
            if (HasSelection())
                DeleteSelection();
            else if (!CaretAtEnd())
                Replace(m_caret, NextPosition(m_caret, 1, byWord), {}, true);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            InsertTyped(QStringLiteral("\n"));
            return;
        default:
            break;
    }
    const QString typed = event->text();
    // Shortcuts not matched above may still carry text, so Control and Meta combinations are kept
    // out of the document. Tab is let in explicitly, as isPrint rejects it.
    const bool printable = !typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\t');
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        InsertTyped(typed);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void NoticeBox::inputMethodEvent(QInputMethodEvent* event) {
    // Committed text takes the same path as typed keys, so it replaces a selection and joins the
    // current undo step.
    if (!event->commitString().isEmpty()) InsertTyped(event->commitString());
    event->accept();
}

QVariant NoticeBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            // CaretRect is in viewport coordinates, while the input method expects those of the
            // widget.
            return CaretRect().translated(viewport()->pos());
        case Qt::ImCursorPosition:
            return m_caret.column;
        case Qt::ImAnchorPosition:
            // Positions are given within the caret's line, which is also the surrounding text
            // reported. An anchor on another line has no column there, so the caret's is returned,
            // as if nothing were selected.
            return m_anchor.line == m_caret.line ? m_anchor.column : m_caret.column;
        case Qt::ImSurroundingText:
            return ShownLine(m_caret.line);
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void NoticeBox::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave the selection alone, so that a right click can open the menu on it.
    if (event->button() != Qt::LeftButton) return;
    SyncRows();
    MoveCaret(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void NoticeBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    SyncRows();
    // Dragging past the top or bottom edge scrolls a row at a time.
    QScrollBar* bar = verticalScrollBar();
    const QPoint point = event->position().toPoint();
    // The scroll comes before PositionAt, which measures from the bar's value, so the selection
    // reaches into the row just revealed.
    if (point.y() < 0) bar->setValue(bar->value() - 1);
    if (point.y() > viewport()->height()) bar->setValue(bar->value() + 1);
    MoveCaret(PositionAt(point), true);
}

void NoticeBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    SyncRows();
    const Position at = PositionAt(event->position().toPoint());
    const QString shown = ShownLine(at.line);
    const auto inWord = [&](int i) {
        return i >= 0 && i < shown.size() && shown[i].isLetterOrNumber();
    };
    // Grows both ways over letters and digits: in "ab-123", column 4 widens to 3 and 6 and selects
    // "123". Between two other characters nothing is selected.
    int from = at.column;
    int to = at.column;
    while (inWord(from - 1)) --from;
    while (inWord(to)) ++to;
    // The first move sets the anchor at the word's start; the second carries just the caret to its
    // end.
    MoveCaret({at.line, from}, false);
    MoveCaret({at.line, to}, true);
}

void NoticeBox::contextMenuEvent(QContextMenuEvent* event) {
    // The commands and accelerators of the platform's own edit box.
    QMenu menu(this);
    menu.addAction(QStringLiteral("撤销(&U)"), this, &NoticeBox::Undo)
        ->setEnabled(IsUndoAvailable());
    menu.addSeparator();
    menu.addAction(QStringLiteral("剪切(&T)"), this, &NoticeBox::Cut)->setEnabled(HasSelection());
    menu.addAction(QStringLiteral("复制(&C)"), this, &NoticeBox::Copy)->setEnabled(HasSelection());
    menu.addAction(QStringLiteral("粘贴(&P)"), this, &NoticeBox::Paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(QStringLiteral("删除(&D)"), this, &NoticeBox::DeleteSelection)
        ->setEnabled(HasSelection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("全选(&A)"), this, &NoticeBox::SelectAll);
    // Blocks until the menu closes, which the menu being a local object requires.
    menu.exec(event->globalPos());
}

void NoticeBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void NoticeBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The caret is painted only with focus, so a running timer would cause needless repaints.
    m_blink.stop();
    viewport()->update();
}

void NoticeBox::timerEvent(QTimerEvent* event) {
    // The base class may have timers of its own, so events with another id are passed on.
    if (event->timerId() != m_blink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    m_caretShown = !m_caretShown;
    viewport()->update();
}

}  // namespace luckycode
