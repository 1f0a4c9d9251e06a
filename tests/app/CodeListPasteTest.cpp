// Codes as people receive them, pasted and dropped into the real window's code box: what the
// box holds, the notice line, the undo step, what a run then sends, and what a retrying run
// leaves out.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>

#include "support/ProgressFileWindowFixture.h"

namespace luckycode {
namespace {

using testing::Code;
using CodeListPasteTest = testing::ProgressFileWindowFixture;

QPlainTextEdit* Box(MainWindow& window) {
    return window.findChild<QPlainTextEdit*>(QStringLiteral("codeListBox"));
}

void Paste(QPlainTextEdit* box, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

void Drop(QPlainTextEdit* box, const QString& text) {
    QMimeData data;
    data.setText(text);
    QWidget* target = box->viewport();
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Each way codes arrive, pasted first thing (so the initial codes make way) and dropped into an
// empty box: only the codes stay, one per line, a line says what was left out, and Ctrl+Z gives
// the raw text back.
TEST_F(CodeListPasteTest, EachPasteHoldsOnlyItsCodesAndSaysWhatWasLeftOut) {
    const struct {
        const char* name;
        QString pasted;
        QString box;
        QString notice;  // a part of the paste's notice line
    } rows[] = {
        {"a chat message", "今天的新码来了！A7K2QX,B3M9TZ", "A7K2QX\nB3M9TZ",
         "不是码的部分没有放入：“今天的新码来了”"},
        {"separators of one line", "A7K2QX、B3M9TZ；C8P4WN D2R6YH",
         "A7K2QX\nB3M9TZ\nC8P4WN\nD2R6YH", "有 4 个码"},
        {"lower case and full width", "a7k2qx Ｅ５Ｔ１ＶＬ", "A7K2QX\nE5T1VL", "有 2 个码"},
        {"a spreadsheet's cell", "H6Z2RB\t", "H6Z2RB", "有 1 个码"},
        {"repeats", "A7K2QX A7K2QX", "A7K2QX", "去掉重复的 1 个"},
    };
    for (const bool dropped : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (dropped ? ", dropped" : ", pasted"));
            NewWindow();
            QPlainTextEdit* box = Box(*window);
            if (dropped) box->clear();
            dropped ? Drop(box, row.pasted) : Paste(box, row.pasted);
            // A drop's codes come once the drop is over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->toPlainText() == row.box; }, 2000))
                << box->toPlainText().toStdString();
            EXPECT_TRUE(NoticeHas(row.notice)) << GbkToQString(window->NoticeText()).toStdString();
            // One step back: the text as it came.
            box->undo();
            EXPECT_EQ(box->toPlainText(), row.pasted);
        }
    }
}

// Once the user has changed the box, a paste goes where the cursor is, on lines of its own, and
// a code the box holds already is not there twice.
TEST_F(CodeListPasteTest, APasteIntoAChangedBoxGoesWhereTheCursorIs) {
    QPlainTextEdit* box = Box(*window);
    box->setPlainText("A7K2QX");
    box->moveCursor(QTextCursor::End);
    Paste(box, "B3M9TZ, A7K2QX");
    EXPECT_EQ(box->toPlainText(), "A7K2QX\nB3M9TZ");
    EXPECT_TRUE(NoticeHas(QStringLiteral("去掉重复的 1 个")));
    // Codes every one of which the box holds: said so, not "no code".
    Paste(box, "a7k2qx");
    EXPECT_EQ(box->toPlainText(), "A7K2QX\nB3M9TZ");
    EXPECT_TRUE(NoticeHas(QStringLiteral("粘贴的 1 个码都已在“幸运码”里")));
    EXPECT_FALSE(NoticeHas(QStringLiteral("没有幸运码")));
    // Typed text stays as typed.
    QTest::keyClicks(box, " x1");
    EXPECT_EQ(box->toPlainText(), "A7K2QX\nB3M9TZ x1");
}

// A pasted chat message, run: every real code once, nothing else sent.
TEST_F(CodeListPasteTest, APastedMessageRunsItsCodesAndNothingElse) {
    Paste(Box(*window), QString::fromStdString("新码：" + Code(0) + "，" + Code(1) + "！快用"));
    Control<QLineEdit>("speedBox")->setText("0");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes(), (std::vector<std::string>{Code(0), Code(1)}));
}

// With "自动重试": a line unlike a code is named and not sent, and a code this account redeemed
// is skipped with a line; the plain run sends its list as it stands.
TEST_F(CodeListPasteTest, ARetryingRunSendsOnlyCodesNotDoneForTheAccount) {
    Control<QLineEdit>("speedBox")->setText("0");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    window->Controls().SetCodeListText(Code(0));
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    window->findChild<QAction*>("autoRetryAction")->trigger();
    ASSERT_TRUE(window->Retry().enabled);
    sim.ClearLog();
    window->Controls().SetCodeListText(Code(0) + "\r\nhello!\r\n" + Code(1));
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes(), (std::vector<std::string>{Code(1)}));
    EXPECT_TRUE(NoticeHas(QStringLiteral("第 2 行不像幸运码：hello!")));
    EXPECT_TRUE(NoticeHas(QStringLiteral("跳过 1 个本帐号已兑换的码")));

    window->findChild<QAction*>("autoRetryAction")->trigger();
    sim.ClearLog();
    window->Controls().SetCodeListText(Code(0) + "\r\nhello!");
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    EXPECT_EQ(AskedCodes(), (std::vector<std::string>{Code(0), "hello!"}));
}

}  // namespace
}  // namespace luckycode
