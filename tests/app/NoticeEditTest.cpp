// Tests of the notice box as the user and the system use it: typing, selecting, undo,
// appending, wrapping, and what crosses the window's edge.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <functional>

#include "app/NoticeEdit.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

class NoticeEditTest : public testing::Test {
protected:
    void SetUp() override {
        box.resize(389, 135);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
    }

    void Keys(const QString& text) { QTest::keyClicks(&box, text); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&box, key, modifiers);
    }
    QString SelectedText() const { return box.textCursor().selection().toPlainText(); }
    // Rows on screen that line `line` takes.
    int RowsOfLine(int line) const {
        return box.document()->findBlockByNumber(line).layout()->lineCount();
    }
    // The middle of the first row of line `line`, in viewport coordinates.
    QPoint LineStart(int line) const {
        return box.cursorRect(QTextCursor(box.document()->findBlockByNumber(line))).center();
    }

    NoticeEdit box;
};

struct EdgeRow {
    const char* name;
    Text written;
    Text readBack;
    int lines;
};

// How a Text goes into the box and comes back out, by both ways in.
TEST_F(NoticeEditTest, TextCrossesAsGbkWithCrLfLineBreaks) {
    const EdgeRow rows[] = {
        {"empty", "", "", 1},
        {"lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n", 3},
        {"no line end", "one\r\ntwo", "one\r\ntwo", 2},
        {"Chinese", "\xB6\xD2\xBB\xBB\r\n", "\xB6\xD2\xBB\xBB\r\n", 2},
        {"empty lines", "\r\n\r\n", "\r\n\r\n", 3},
        {"bare line feed stays inside its line", "a\nb\r\n", "a\nb\r\n", 2},
        {"bare line feed before a line end", "a\n\r\n", "a\n\r\n", 2},
        {"bare carriage return breaks the line", "a\rb", "a\r\nb", 2},
        {"tab", "a\tb", "a\tb", 1},
    };
    for (const EdgeRow& row : rows) {
        SCOPED_TRACE(row.name);
        box.SetWholeText(row.written);
        EXPECT_EQ(box.WholeText(), row.readBack);
        EXPECT_EQ(box.document()->blockCount(), row.lines);
        box.SetWholeText("");
        box.AppendAtEnd(row.written);
        EXPECT_EQ(box.WholeText(), row.readBack);
        EXPECT_EQ(box.document()->blockCount(), row.lines);
    }
}

TEST_F(NoticeEditTest, TypingEnterBackspaceAndDeleteEditTheLines) {
    box.SetWholeText("first\r\n");
    Keys("ab");
    Key(Qt::Key_Return);
    Keys("c");
    EXPECT_EQ(box.WholeText(), "ab\r\ncfirst\r\n");
    // Backspace at a line's start joins it to the line above.
    Key(Qt::Key_Left);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box.WholeText(), "abcfirst\r\n");
    // Delete at a line's end joins the next line.
    Key(Qt::Key_End);
    Key(Qt::Key_Delete);
    EXPECT_EQ(box.WholeText(), "abcfirst");
    // Chinese text from an input method goes in and out as GBK.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("兑换"));
    QApplication::sendEvent(&box, &typed);
    EXPECT_EQ(box.WholeText(), "abcfirst\xB6\xD2\xBB\xBB");
    Key(Qt::Key_Backspace);
    EXPECT_EQ(box.WholeText(), "abcfirst\xB6\xD2");
}

TEST_F(NoticeEditTest, InputMethodPreEditIsShownButNotPartOfTheText) {
    box.SetWholeText("note ");
    Key(Qt::Key_End, Qt::ControlModifier);
    QInputMethodEvent composing(QStringLiteral("dui"), {});
    QApplication::sendEvent(&box, &composing);
    EXPECT_EQ(box.WholeText(), "note ");
    EXPECT_EQ(box.document()->firstBlock().layout()->preeditAreaText(), "dui");
    EXPECT_TRUE(box.inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("兑"));
    QApplication::sendEvent(&box, &committed);
    EXPECT_EQ(box.WholeText(), "note \xB6\xD2");
    EXPECT_TRUE(box.document()->firstBlock().layout()->preeditAreaText().isEmpty());
}

TEST_F(NoticeEditTest, SelectionIsReplacedCopiedCutAndPasted) {
    box.SetWholeText("one\r\ntwo\r\nthree");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(SelectedText(), "one\nt");
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "one\nt");
    Keys("X");
    EXPECT_EQ(box.WholeText(), "Xwo\r\nthree");
    // Pasting text with line breaks makes lines of it.
    Key(Qt::Key_End, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("\r\nA\nB"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "Xwo\r\nthree\r\nA\r\nB");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Xwo\nthree\nA\nB");
}

TEST_F(NoticeEditTest, UndoTakesBackTypingAsOneStepUntilAnAppend) {
    box.SetWholeText("kept\r\n");
    EXPECT_FALSE(box.document()->isUndoAvailable());
    Keys("abc");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "kept\r\n");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "abckept\r\n");
    // An appended notice cannot be undone, and neither can what came before it.
    box.AppendAtEnd("notice\r\n");
    EXPECT_FALSE(box.document()->isUndoAvailable());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "abckept\r\nnotice\r\n");
    // Nor is there anything to redo: an undone edit does not come back after a notice.
    Keys("x");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(box.document()->isRedoAvailable());
    box.AppendAtEnd("more\r\n");
    EXPECT_FALSE(box.document()->isRedoAvailable());
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "abckept\r\nnotice\r\nmore\r\n");
}

TEST_F(NoticeEditTest, AppendGoesToTheEndAndKeepsItInView) {
    box.SetWholeText("top\r\n");
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 200; ++i) box.AppendAtEnd("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(box.document()->blockCount(), 202);
    EXPECT_TRUE(box.textCursor().atEnd());
    EXPECT_FALSE(box.textCursor().hasSelection());
    // Scrolled down to the caret: its row is wholly in view.
    EXPECT_GT(box.verticalScrollBar()->value(), 150);
    const QRect caret = box.cursorRect();
    EXPECT_TRUE(box.viewport()->rect().contains(caret)) << caret.y();
    // Text goes in unchanged: no line end of its own, and a bare LF stays inside its line.
    box.AppendAtEnd("a\nb\r\n");
    EXPECT_EQ(box.WholeText().substr(box.WholeText().size() - 5), "a\nb\r\n");
    EXPECT_EQ(RowsOfLine(box.document()->blockCount() - 2), 2);
    EXPECT_TRUE(box.viewport()->rect().contains(box.cursorRect()));
}

// Whatever the box ends with, a notice starts a line: a note the user left without a line end
// stays as typed, on its own line above the notice.
TEST_F(NoticeEditTest, ANoticeBeginsOnALineOfItsOwn) {
    const Text notice = "\xB6\xD2\xBB\xBB\xB3\xC9\xB9\xA6\r\n";  // 兑换成功
    const struct {
        const char* name;
        Text before;                 // the box's text before the user's typing
        std::function<void()> type;  // what the user does then
        Text expected;
    } rows[] = {
        {"an empty box", "", [] {}, notice},
        {"a note typed after the last line", "first\r\n",
         [this] {
             Key(Qt::Key_End, Qt::ControlModifier);
             Keys("my note");
         },
         "first\r\nmy note\r\n" + notice},
        {"a note typed and ended with Enter", "first\r\n",
         [this] {
             Key(Qt::Key_End, Qt::ControlModifier);
             Keys("my note");
             Key(Qt::Key_Return);
         },
         "first\r\nmy note\r\n" + notice},
        {"a note from an input method", "first\r\n",
         [this] {
             Key(Qt::Key_End, Qt::ControlModifier);
             QInputMethodEvent typed;
             typed.setCommitString(QStringLiteral("备注"));
             QApplication::sendEvent(&box, &typed);
         },
         "first\r\n\xB1\xB8\xD7\xA2\r\n" + notice},
        {"a note typed within an earlier line", "first\r\n",
         [this] {
             Key(Qt::Key_Home, Qt::ControlModifier);
             Keys("x ");
         },
         "x first\r\n" + notice},
        {"the last line's end deleted", "first\r\n",
         [this] {
             Key(Qt::Key_End, Qt::ControlModifier);
             Key(Qt::Key_Backspace);
         },
         "first\r\n" + notice},
        {"a text set without a last line end", "start", [] {}, "start\r\n" + notice},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        box.SetWholeText(row.before);
        row.type();
        box.AppendAtEnd(notice);
        EXPECT_EQ(box.WholeText(), row.expected);
        // The notice's line, read as the document holds it, is the notice alone.
        EXPECT_EQ(QStringToGbk(box.document()->lastBlock().previous().text()),
                  notice.substr(0, notice.size() - 2));
    }
}

TEST_F(NoticeEditTest, LongLinesWrapAtBlanksAndAtTheBoxWidth) {
    // "word " and a run of x that fits a row on its own but not after "word ".
    const int margin = 2 * int(box.document()->documentMargin());
    const int fit =
        (box.viewport()->width() - margin) / box.fontMetrics().horizontalAdvance(u'x') - 1;
    Text text(200, 'W');
    text.append("\r\nword ").append(size_t(fit), 'x');
    box.SetWholeText(text);
    EXPECT_GT(RowsOfLine(0), 3);
    // Wrapping at a blank: "word" stays on the first row and the rest moves to the next.
    EXPECT_EQ(RowsOfLine(1), 2);
    EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A narrower box wraps the line again.
    const int wide = RowsOfLine(0);
    box.resize(200, 135);
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowsOfLine(0) > wide; }, 5000));
}

TEST_F(NoticeEditTest, MouseSetsTheCaretAndDragSelects) {
    box.SetWholeText("alpha\r\nbravo\r\ncharlie\r\n");
    QWidget* viewport = box.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, LineStart(1));
    EXPECT_EQ(box.textCursor().blockNumber(), 1);
    EXPECT_EQ(box.textCursor().positionInBlock(), 0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, LineStart(0));
    const QPointF pastLineEnd(300, LineStart(2).y());
    QMouseEvent drag(QEvent::MouseMove, pastLineEnd, viewport->mapToGlobal(pastLineEnd),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pastLineEnd.toPoint());
    EXPECT_EQ(SelectedText(), "alpha\nbravo\ncharlie");
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, LineStart(0) + QPoint(6, 0));
    EXPECT_EQ(SelectedText(), "alpha");
}

TEST_F(NoticeEditTest, AssistiveToolsReadAnEditableMultiLineText) {
    box.SetWholeText("one\r\ntwo\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Value), "one\ntwo\n");
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().editable);
    // The text interface answers for parts of the text, without the whole as one value.
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(4, 7), "two");
}

// A long run's box: editing a line deep in it, and reading it all back.
TEST_F(NoticeEditTest, EditsDeepInALongBoxLandOnTheRightLine) {
    Text expected;
    for (int i = 0; i < 5000; ++i) {
        const Text line = "notice " + std::to_string(i) + "\r\n";
        box.AppendAtEnd(line);
        expected += line;
    }
    ASSERT_EQ(box.WholeText(), expected);
    // Ctrl+Home, then down to line 1000, and type there.
    Key(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 1000; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(box.textCursor().blockNumber(), 1000);
    Keys("*");
    const size_t at = expected.find("notice 1000\r\n");
    expected.insert(at, "*");
    EXPECT_EQ(box.WholeText(), expected);
    EXPECT_TRUE(box.viewport()->rect().contains(box.cursorRect()));
}

}  // namespace
}  // namespace luckycode
