// Tests of the notice box as the user and the system use it: typing, selecting, undo,
// appending, wrapping and scrolling.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>

#include "app/NoticeBox.h"

namespace luckycode {
namespace {

class NoticeBoxTest : public testing::Test {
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
    NoticeBox box;
};

TEST_F(NoticeBoxTest, TypingEnterBackspaceAndDeleteEditTheLines) {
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

TEST_F(NoticeBoxTest, SelectionIsReplacedCopiedCutAndPasted) {
    box.SetWholeText("one\r\ntwo\r\nthree");
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(box.SelectedText(), "one\nt");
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

TEST_F(NoticeBoxTest, UndoTakesBackTypingAsOneStepUntilAnAppend) {
    box.SetWholeText("kept\r\n");
    EXPECT_FALSE(box.IsUndoAvailable());
    Keys("abc");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "kept\r\n");
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "abckept\r\n");
    // An appended notice cannot be undone, and neither can what came before it.
    box.AppendAtEnd("notice\r\n");
    EXPECT_FALSE(box.IsUndoAvailable());
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.WholeText(), "abckept\r\nnotice\r\n");
}

TEST_F(NoticeBoxTest, AppendGoesToTheEndAndKeepsItInView) {
    box.SetWholeText("top\r\n");
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 200; ++i) box.AppendAtEnd("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(box.LineCount(), 202u);
    EXPECT_TRUE(box.CaretAtEnd());
    EXPECT_TRUE(box.SelectedText().isEmpty());
    QScrollBar* bar = box.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 150);
    const QRect caret = box.CaretRect();
    ASSERT_FALSE(caret.isEmpty());
    EXPECT_TRUE(box.viewport()->rect().contains(caret)) << caret.y();
    // Text goes in unchanged: no line end of its own, and a bare LF stays inside its line.
    box.AppendAtEnd("no end");
    box.AppendAtEnd(" a\nb\r\n");
    EXPECT_EQ(box.WholeText().substr(box.WholeText().size() - 12), "no end a\nb\r\n");
    EXPECT_EQ(box.RowsOfLine(box.LineCount() - 2), 2);
}

TEST_F(NoticeBoxTest, LongLinesWrapAndTheScrollBarCountsRows) {
    // "word " and a run of x that fits a row on its own but not after "word ".
    const int fit = (box.viewport()->width() - 8) / box.fontMetrics().horizontalAdvance(u'x') - 1;
    box.SetWholeText(Text(200, 'W') + "\r\n" + "word " + Text(size_t(fit), 'x'));
    EXPECT_GT(box.RowsOfLine(0), 3);
    // Wrapping at a blank: "word" stays on the first row and the rest moves to the next.
    EXPECT_EQ(box.RowsOfLine(1), 2);
    EXPECT_EQ(box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A narrower box counts its rows again.
    const int wide = box.RowsOfLine(0);
    box.resize(200, 135);
    QApplication::processEvents();
    EXPECT_GT(box.RowsOfLine(0), wide);
}

TEST_F(NoticeBoxTest, MouseSetsTheCaretAndDragSelects) {
    box.SetWholeText("alpha\r\nbravo\r\ncharlie\r\n");
    const int rowHeight = box.fontMetrics().lineSpacing();
    QWidget* viewport = box.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(4, 4 + rowHeight + rowHeight / 2));
    EXPECT_EQ(box.Caret().line, 1u);
    EXPECT_EQ(box.Caret().column, 0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(4, 4 + rowHeight / 2));
    QMouseEvent drag(QEvent::MouseMove, QPointF(300, 4 + 2 * rowHeight + rowHeight / 2),
                     viewport->mapToGlobal(QPointF(300, 4 + 2 * rowHeight + rowHeight / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    EXPECT_EQ(box.SelectedText(), "alpha\nbravo\ncharlie");
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, 4 + rowHeight / 2));
    EXPECT_EQ(box.SelectedText(), "alpha");
}

TEST_F(NoticeBoxTest, AssistiveToolsReadAnEditableMultiLineText) {
    box.SetWholeText("one\r\ntwo\r\n");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Value), "one\ntwo\n");
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().editable);
}

// A long run's box: editing a line deep in the packed part, and reading it all back.
TEST_F(NoticeBoxTest, EditsDeepInALongBoxLandOnTheRightLine) {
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
    EXPECT_EQ(box.Caret().line, 1000u);
    Keys("*");
    const size_t at = expected.find("notice 1000\r\n");
    expected.insert(at, "*");
    EXPECT_EQ(box.WholeText(), expected);
    EXPECT_FALSE(box.CaretRect().isEmpty());
}

}  // namespace
}  // namespace luckycode
