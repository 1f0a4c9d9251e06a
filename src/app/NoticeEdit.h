// The notice box: Qt's plain-text edit box with the tool's rule for appending notices.
#pragma once

#include <QPlainTextEdit>

#include "text/Text.h"

namespace luckycode {

class FramePacer;

// Lines wrap at the box's width and the vertical scroll bar is shown even with nothing to
// scroll; the user can edit it as any edit box. Text crosses as GBK with "\r\n" line breaks. A
// bare line feed stays inside its line, shown as a break within it; a bare carriage return
// becomes a line break, as Qt's text document gives it no other meaning.
class NoticeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NoticeEdit(QWidget* parent = nullptr);

    // The whole text, lines joined by "\r\n".
    Text WholeText() const;
    // Replaces the whole text; the caret goes to the start and nothing can be undone.
    void SetWholeText(const Text& text);
    // Moves the caret to the end, inserts `text` there unchanged, on a line of its own (after a
    // line break when the box does not end with one), and keeps the end in view. Neither the
    // insertion nor anything the user did before it can be undone. Appends faster than the
    // screen's frames are painted together, once a frame.
    void AppendAtEnd(const Text& text);

    // Actions the context menu shows after Qt's standard edit commands; the box does not own
    // them.
    void AddMenuActions(const QList<QAction*>& actions);
    // The context menu for a click at `position` (viewport coordinates); the caller owns it.
    QMenu* CreateContextMenu(const QPoint& position);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QList<QAction*> m_menuActions;
    FramePacer* m_pacer = nullptr;
};

}  // namespace luckycode
