// Tests of the main window: layout, control settings, the controls interface and the handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QWebEngineView>

#include "app/HyperlinkLabel.h"
#include "app/MainWindow.h"
#include "app/NoticeEdit.h"
#include "app/SharedState.h"
#include "core/ServiceHosts.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/ScopedVariable.h"
#include "text/CodePages.h"
#include "text/TextToInt.h"

namespace luckycode {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    // Searches the whole tree below the window, so nested controls are found too. A wrong name or
    // a wrong type gives null and a recorded failure, but the test goes on, because a function
    // that returns a value cannot use ASSERT. Callers that dereference the result should therefore
    // assert on it themselves.
    template <typename Control = QWidget>
    Control* Find(const char* identifier) {
        auto* control = window->findChild<Control*>(QString::fromLatin1(identifier));
        EXPECT_NE(control, nullptr) << identifier;
        return control;
    }

    HttpStack http;
    ServiceHosts hosts = ServiceHosts::Defaults();
    std::unique_ptr<SharedState> shared = CreateSharedState();
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(http, hosts, *shared);
};

// Tries the captioned kinds in turn, because Qt has no common accessor: a group box has a title,
// the others a text. The button case covers push buttons and check boxes alike. Other widgets give
// an empty string.
QString CaptionOf(const QWidget* control) {
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
    return {};
}

struct LayoutRow {
    const char* identifier;
    const char* container;
    // Position and size relative to the container, not to the window: the speed box at (61, 64) in
    // a group at (3, 320) stands at (64, 384) in the window.
    QRect geometry;
    const char* caption;  // nullptr: not a captioned control
};

TEST_F(MainWindowTest, EveryControlSitsInItsContainerAtItsPlaceWithItsCaption) {
    const LayoutRow rows[] = {
        {"loginGroup", "MainWindow", {3, 3, 397, 314}, "快捷登陆"},
        {"loginBrowser", "loginGroup", {5, 14, 384, 295}, nullptr},
        {"bindRegionButton", "MainWindow", {13, 24, 72, 32}, "绑定大区"},
        {"codesGroup", "MainWindow", {400, 3, 120, 314}, "幸运码"},
        {"codeListBox", "codesGroup", {2, 14, 114, 279}, nullptr},
        {"latestCodesLink", "codesGroup", {1, 293, 118, 19}, ">最新RADU码<"},
        {"clearCodesLink", "MainWindow", {488, 1, 32, 16}, "清空"},
        {"operationGroup", "MainWindow", {3, 320, 117, 152}, "操作区"},
        {"drawWhileRedeemingCheck", "operationGroup", {12, 16, 96, 16}, "边兑换边抽奖"},
        {"exchangeButton", "operationGroup", {5, 32, 104, 30}, "兑换抽奖机会"},
        {"speedLabel", "operationGroup", {6, 67, 55, 16}, "兑换速度:"},
        {"speedBox", "operationGroup", {61, 64, 48, 24}, "1000"},
        {"stopButton", "operationGroup", {5, 86, 104, 28}, "停止兑换"},
        {"drawCountLabel", "operationGroup", {67, 114, 48, 16}, "抽奖次数"},
        {"manualDrawButton", "operationGroup", {5, 118, 60, 30}, "手动抽奖"},
        {"drawCountBox", "operationGroup", {66, 129, 48, 20}, "20"},
        {"noticeGroup", "MainWindow", {120, 320, 400, 152}, "提示信息"},
        {"noticeBox", "noticeGroup", {3, 14, 389, 135}, nullptr},
    };
    // Collects the names in a set to prove them distinct: two controls sharing one would leave
    // fewer than the table's 18 entries, and a screen reader could not tell them apart.
    QSet<QString> accessibleNames;
    for (const LayoutRow& row : rows) {
        SCOPED_TRACE(row.identifier);
        QWidget* control = Find(row.identifier);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->parentWidget(), nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(row.container));
        EXPECT_EQ(control->geometry(), row.geometry);
        if (row.caption) {
            EXPECT_EQ(CaptionOf(control), QString::fromUtf8(row.caption));
        }
        EXPECT_FALSE(control->accessibleName().isEmpty());
        accessibleNames.insert(control->accessibleName());
    }
    EXPECT_EQ(accessibleNames.size(), static_cast<int>(std::size(rows)));
}

TEST_F(MainWindowTest, WindowIsFixedWithMinimiseAndCloseButNoMaximise) {
    EXPECT_EQ(window->minimumSize(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    // Equal minimum and maximum sizes are what make the window fixed; there is no separate flag
    // for it.
    EXPECT_EQ(window->maximumSize(), window->minimumSize());
    // The client area holds every control: the right-most edge is 520, the lowest 472.
    QRect used;
    // Direct children only, because a nested control's geometry is relative to its group and would
    // distort the union. QRect's right() and bottom() are the last pixels inside, so edges at 520
    // and 472 are printed as 519 and 471.
    for (const QWidget* child :
         window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        used |= child->geometry();
    EXPECT_TRUE(window->rect().contains(used)) << used.right() << "," << used.bottom();
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MainWindowTest, WindowOpensCentred) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->CentreOnScreen();
    // The frame, title bar included, is what gets centred, so the window has to be on screen
    // first. Two pixels are allowed because the centre of an even size is rounded, once for the
    // window and once for the screen.
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 2);
}

TEST_F(MainWindowTest, OverlappingControlsAreDrawnAboveWhatTheyCover) {
    // The bind-region button covers the browser's corner; the clear link the code group's edge.
    EXPECT_EQ(window->childAt(Find("bindRegionButton")->geometry().center()),
              Find("bindRegionButton"));
    EXPECT_EQ(window->childAt(Find("clearCodesLink")->geometry().center()), Find("clearCodesLink"));
    EXPECT_TRUE(Find("codesGroup")->geometry().intersects(Find("clearCodesLink")->geometry()));
}

TEST_F(MainWindowTest, GroupBoxTitlesAreNotCoveredByTheirChildren) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"loginGroup", "codesGroup", "operationGroup", "noticeGroup"}) {
        SCOPED_TRACE(name);
        auto* group = Find<QGroupBox>(name);
        ASSERT_NE(group, nullptr);
        // Starts at the group's full height, so that any child lowers it to the top edge of the
        // highest one.
        int childrenTop = group->height();
        const QList<QWidget*> children =
            group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            childrenTop = std::min(childrenTop, child->y());
            // Hidden for the picture, since a child drawn over the title would hide the very
            // overlap looked for, and its own dark pixels would count as ink.
            child->hide();
        }
        // The title alone: its ink (dark pixels) must end above the first child.
        const QImage image = group->grab().toImage();
        // Shown again before the checks, so that the window is whole for the next group.
        for (QWidget* child : children) child->show();
        int inkBottom = -1;
        int inkPixels = 0;
        // Rows run downwards, so the last dark pixel found gives the lowest row of ink. Reading
        // just the upper half keeps the bottom of the frame out of the count.
        for (int y = 0; y < image.height() / 2; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 96) {
                    inkBottom = y;
                    ++inkPixels;
                }
        // Guards the next check: with no title drawn, inkBottom would stay at -1 and pass for
        // being above the children.
        EXPECT_GT(inkPixels, 20);
        EXPECT_LT(inkBottom, childrenTop);
    }
}

TEST_F(MainWindowTest, CaptionsFitTheirControls) {
    const QStyle* style = window->style();
    for (const char* name :
         {"bindRegionButton", "exchangeButton", "stopButton", "manualDrawButton"}) {
        SCOPED_TRACE(name);
        auto* button = Find<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        // The style's own margin is added to the text width, so the caption has to fit within the
        // button's border and not just within its outer size.
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + margin,
                  button->width());
    }
    auto* check = Find<QCheckBox>("drawWhileRedeemingCheck");
    ASSERT_NE(check, nullptr);
    // A check box needs room for the indicator, the gap and the text side by side, here within 96
    // pixels.
    EXPECT_LE(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
                  style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) +
                  check->fontMetrics().horizontalAdvance(check->text()),
              check->width());
    for (const char* name : {"speedLabel", "drawCountLabel", "latestCodesLink", "clearCodesLink"}) {
        SCOPED_TRACE(name);
        auto* label = Find<QLabel>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        // Measures the height of the glyphs' ink rather than the font's line height, which also
        // counts empty space above and below and could exceed a label 16 pixels high.
        EXPECT_LE(label->fontMetrics().tightBoundingRect(label->text()).height(), label->height());
    }
}

TEST_F(MainWindowTest, CodeListStartsWithTheDemoCodesCentredAndWrapping) {
    auto* box = Find<QPlainTextEdit>("codeListBox");
    ASSERT_NE(box, nullptr);
    Text expected;
    for (const std::string& code : promosim::DemoCodes())
        expected += (expected.empty() ? "" : "\r\n") + code;
    EXPECT_EQ(window->Controls().CodeListText(), expected);
    EXPECT_EQ(promosim::DemoCodes().size(), 11u);
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(box->isReadOnly());
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(box->frameShadow(), QFrame::Sunken);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Centred: a short line starts well inside the box, the same distance from both sides.
    QTextCursor start(box->document());
    const QRect caret = box->cursorRect(start);
    start.movePosition(QTextCursor::EndOfBlock);
    const QRect lineEnd = box->cursorRect(start);
    const int viewport = box->viewport()->width();
    EXPECT_GT(caret.left(), 15);
    EXPECT_LE(std::abs(caret.left() - (viewport - lineEnd.left())), 4);
    // Wrapping: a line longer than the box takes several lines on screen, never a side scroll.
    box->setPlainText(QString(60, u'W'));
    EXPECT_GT(box->document()->firstBlock().layout()->lineCount(), 1);
}

TEST_F(MainWindowTest, NoticeBoxIsRedOnWhiteLeftAlignedAndEditable) {
    auto* box = Find<NoticeEdit>("noticeBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(box->frameShadow(), QFrame::Sunken);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetNoticeText("notice\r\n");
    box->setFocus();
    // End goes to the end of the caret's line, so the "!" typed below landing before the line
    // break also shows that setting the text left the caret on the first line.
    QTest::keyClick(box, Qt::Key_End);
    // Left-aligned: the caret at the line's end stands in the left half of the box.
    EXPECT_LT(box->cursorRect().left(), box->viewport()->width() / 2);
    QTest::keyClicks(box, "!");
    EXPECT_EQ(window->NoticeText(), "notice!\r\n");
}

TEST_F(MainWindowTest, NumberBoxesCheckBoxAndLabelsHaveTheirSettings) {
    for (const char* name : {"speedBox", "drawCountBox"}) {
        SCOPED_TRACE(name);
        auto* box = Find<QLineEdit>(name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_TRUE(box->hasFrame());
    }
    EXPECT_EQ(TextToInt(window->Controls().SpeedText()), 1000);
    EXPECT_EQ(TextToInt(window->Controls().DrawCountText()), 20);

    auto* check = Find<QCheckBox>("drawWhileRedeemingCheck");
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->isTristate());
    EXPECT_TRUE(window->Controls().DrawWhileRedeemingChecked());
    check->setChecked(false);
    EXPECT_FALSE(window->Controls().DrawWhileRedeemingChecked());

    EXPECT_FALSE(Find("drawCountLabel")->autoFillBackground());
}

// Types `text` one character at a time, as a keyboard (or an input method) would.
void Type(QWidget* box, const QString& text) {
    for (const QChar ch : text) {
        // For ASCII, Qt's key codes equal the upper-case character, so 'a' is sent as Key_A and
        // '7' as Key_7. Other characters have no such code and are sent as Key_unknown with their
        // text, which is what the box has to judge.
        const Qt::Key key = ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, box, key, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, key, QString(ch), Qt::NoModifier);
    }
}

struct KeyRow {
    const char* name;
    QString typed;
    QString expected;  // the box held "1000" with the caret at the end
};

TEST_F(MainWindowTest, NumberBoxesIgnoreTypedCharactersOtherThanDigitsAndMinus) {
    // Characters are judged one by one: "7a8" keeps 7 and 8 and loses the letter alone. A minus is
    // taken at any position, so "1000-" can be typed; making a number of the text is left to
    // TextToInt. The full-width digit is refused although Unicode counts it as a digit.
    const KeyRow rows[] = {
        {"letter", "a", "1000"},
        {"letters and a blank", "x y", "1000"},
        {"digits", "25", "100025"},
        {"minus", "-", "1000-"},
        {"plus and dot", "+.", "1000"},
        {"mixed", "7a8", "100078"},
        {"full-width digit", QStringLiteral("７"), "1000"},
    };
    for (const char* boxName : {"speedBox", "drawCountBox"}) {
        auto* box = Find<QLineEdit>(boxName);
        ASSERT_NE(box, nullptr);
        for (const KeyRow& row : rows) {
            SCOPED_TRACE(std::string(boxName) + ": " + row.name);
            box->setText("1000");
            // Puts the caret at the end without selecting; typing over a selection would replace
            // the "1000" that the expected texts build on.
            box->end(false);
            Type(box, row.typed);
            EXPECT_EQ(box->text(), row.expected);
        }
        // Control keys still work.
        box->setText("1000");
        box->end(false);
        // From "1000", Backspace leaves "100", then Home and Delete take the first digit and leave
        // "00". Such keys carry no printable digit or minus, so a filter that dropped them would
        // make the box uneditable.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), "00");
    }
}

TEST_F(MainWindowTest, NumberBoxesKeepOnlyDigitsAndMinusOfInputMethodText) {
    struct ImeRow {
        const char* name;
        QString preedit;
        QString commit;
        // An input method may replace text around the caret as it commits. With -1 and a length of
        // 1, the last 0 of "1000" goes, and "x9" is filtered to "9", which gives "1009".
        int replaceFrom;  // relative to the caret, as the input method gives it
        int replaceLength;
        QString expected;  // the box held "1000" with the caret at the end
    };
    // The filter works within one committed string: "1a２-" loses the letter and the full-width
    // digit, so "1-" is added. Pre-edit text is still being composed and is not part of text(), so
    // the last row leaves the value alone.
    const ImeRow rows[] = {
        {"letters", "", "abc", 0, 0, "1000"},
        {"digits", "", "25", 0, 0, "100025"},
        {"Chinese characters", "", QStringLiteral("兑换"), 0, 0, "1000"},
        {"full-width digits and a letter among digits", "", QStringLiteral("1a２-"), 0, 0,
         "10001-"},
        {"replacing the last digit", "", "x9", -1, 1, "1009"},
        {"pre-edit text only", "ni", "", 0, 0, "1000"},
    };
    for (const char* boxName : {"speedBox", "drawCountBox"}) {
        auto* box = Find<QLineEdit>(boxName);
        ASSERT_NE(box, nullptr);
        for (const ImeRow& row : rows) {
            SCOPED_TRACE(std::string(boxName) + ": " + row.name);
            box->setText("1000");
            box->end(false);
            // Sent straight to the box, so the test needs no input method installed. The pre-edit
            // text goes into the constructor, while the commit string and its replacement range
            // are set apart.
            QInputMethodEvent event(row.preedit, {});
            event.setCommitString(row.commit, row.replaceFrom, row.replaceLength);
            QApplication::sendEvent(box, &event);
            EXPECT_EQ(box->text(), row.expected);
        }
    }
}

TEST_F(MainWindowTest, PastedTextIsNotFilteredAndReadsThroughTextToInt) {
    struct PasteRow {
        const char* name;
        QString pasted;
        int32_t speed;
    };
    const PasteRow rows[] = {
        {"letter", "a", 0},
        {"number with trailing letters", "-12x", -12},
        {"full-width digits", QStringLiteral("３５"), 35},
        {"leading blank and plus", " +7", 7},
    };
    auto* box = Find<QLineEdit>("speedBox");
    ASSERT_NE(box, nullptr);
    for (const PasteRow& row : rows) {
        SCOPED_TRACE(row.name);
        box->clear();
        QApplication::clipboard()->setText(row.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), row.pasted);
        EXPECT_EQ(TextToInt(window->Controls().SpeedText()), row.speed);
    }
}

TEST_F(MainWindowTest, BoxTextsCrossAsGbkWithCrLfLineBreaks) {
    auto* box = Find<QPlainTextEdit>("codeListBox");
    ASSERT_NE(box, nullptr);
    // Written: "\r\n" become line breaks.
    window->Controls().SetCodeListText("AAAAAA\r\nBBBBBB\r\n\xD6\xD0\xCE\xC4");
    EXPECT_EQ(box->document()->blockCount(), 3);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("AAAAAA\nBBBBBB\n中文"));
    // Read: a list typed with the Enter key splits into one code per line.
    window->ClearCodes();
    box->setFocus();
    QTest::keyClicks(box, "X1");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "Y2");
    EXPECT_EQ(window->Controls().CodeListText(), "X1\r\nY2");
    // Notice box the same way.
    window->SetNoticeText("one\r\ntwo\r\n");
    EXPECT_EQ(Find<NoticeEdit>("noticeBox")->toPlainText(), "one\ntwo\n");
    EXPECT_EQ(window->NoticeText(), "one\r\ntwo\r\n");
}

TEST_F(MainWindowTest, AppendNoticeAddsAtTheEndScrollsAndCannotBeUndone) {
    auto* box = Find<NoticeEdit>("noticeBox");
    ASSERT_NE(box, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetNoticeText("first\r\n");
    // The user's caret stands at the start and the user has typed something undoable.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(box, "u");
    EXPECT_TRUE(box->document()->isUndoAvailable());
    window->Controls().AppendNotice("\xB6\xD2\xBB\xBB\r\n");  // 兑换
    EXPECT_EQ(window->NoticeText(), "ufirst\r\n\xB6\xD2\xBB\xBB\r\n");
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->NoticeText(), "ufirst\r\n\xB6\xD2\xBB\xBB\r\n");
    EXPECT_FALSE(box->document()->isUndoAvailable());
    // A note typed at the end without a line end stays as typed, and the next notice goes on a
    // line of its own below it.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, "my note");
    window->Controls().AppendNotice("\xB6\xD2\xBB\xBB\r\n");
    EXPECT_EQ(window->NoticeText(),
              "ufirst\r\n\xB6\xD2\xBB\xBB\r\nmy note\r\n\xB6\xD2\xBB\xBB\r\n");
    // Many lines: the end, where the caret now stands, stays in view.
    for (int i = 0; i < 60; ++i) window->Controls().AppendNotice("line\r\n");
    EXPECT_GT(box->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(box->textCursor().atEnd());
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect()));
}

TEST_F(MainWindowTest, ClearLinkEmptiesTheCodesAndStopButtonSetsTheFlag) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* clear = Find<HyperlinkLabel>("clearCodesLink");
    ASSERT_NE(clear, nullptr);
    QTest::mousePress(clear, Qt::RightButton);
    EXPECT_FALSE(window->Controls().CodeListText().empty());
    QTest::mousePress(clear, Qt::LeftButton);
    EXPECT_EQ(window->Controls().CodeListText(), "");
    EXPECT_FALSE(clear->Visited());

    EXPECT_FALSE(shared->stopRequested);
    QTest::mouseClick(Find<QPushButton>("stopButton"), Qt::LeftButton);
    EXPECT_TRUE(shared->stopRequested);
    EXPECT_TRUE(window->Controls().IsOpen());
}

TEST_F(MainWindowTest, ClosingStopsAndLaterWritesAreDropped) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetNoticeText("kept\r\n");
    window->Controls().SetCodeListText("AAAAAA");
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->Controls().IsOpen());
    EXPECT_TRUE(shared->stopRequested);
    window->Controls().SetCodeListText("BBBBBB");
    window->Controls().AppendNotice("dropped\r\n");
    EXPECT_EQ(window->Controls().CodeListText(), "AAAAAA");
    EXPECT_EQ(window->NoticeText(), "kept\r\n");
    EXPECT_EQ(TextToInt(window->Controls().SpeedText()), 1000);
}

// Receives the URLs QDesktopServices would open in the user's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Found by its name at run time, through the string "open" given to setUrlHandler. Renaming
    // the slot would still compile, but the URL would no longer arrive. The Q_OBJECT macro it
    // needs is also why the .moc file is included at the end.
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(MainWindowTest, LatestCodesLinkOpensTheNewsPageAndTurnsDarkRed) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* link = Find<HyperlinkLabel>("latestCodesLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->font().pixelSize(), 16);
    EXPECT_EQ(link->font().weight(), QFont::Normal);
    // QFontInfo tells which font was really found, whereas the label's font() would repeat what
    // was asked for. Several families are accepted because the installed fonts differ between
    // systems.
    EXPECT_TRUE(QStringList({"SimSun", "宋体", "Noto Serif CJK SC", "Noto Sans CJK SC"})
                    .contains(QFontInfo(link->font()).family()))
        << QFontInfo(link->font()).family().toStdString();
    EXPECT_EQ(link->CaptionColour(), QColor(255, 0, 0));

    // Enter and leave are sent as events, so the hover colours do not depend on where the real
    // pointer stands.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->CaptionColour(), QColor(51, 153, 255));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->CaptionColour(), QColor(255, 0, 0));

    UrlCatcher catcher;
    const QUrl target(QString::fromUtf8(kLatestCodesPage));
    // Diverts URLs of this scheme to the catcher for the length of one press, so the test starts
    // no real browser.
    QDesktopServices::setUrlHandler(target.scheme(), &catcher, "open");
    QTest::mousePress(link, Qt::LeftButton);
    // Comes before the assertion, which may end the test early: the handler is registered for the
    // whole process and must not outlive the local catcher.
    QDesktopServices::unsetUrlHandler(target.scheme());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), target);
    EXPECT_TRUE(link->Visited());
    // The visited colour replaces the normal one once the page has been opened.
    EXPECT_EQ(link->CaptionColour(), QColor(128, 0, 0));
}

// The news page's address comes from LUCKYCODE_NEWS_URL, read when the window is made; a value
// that is no http or https address with a host leaves the placeholder.
TEST_F(MainWindowTest, TheNewsPageIsSetByItsVariable) {
    const QString placeholder = QString::fromUtf8(kLatestCodesPage);
    const struct {
        const char* name;
        const char* value;  // nullptr: not set
        QString target;
    } rows[] = {
        {"not set", nullptr, placeholder},
        {"empty", "", placeholder},
        {"https with a path and query", "https://news.example.com/radu/codes.html?x=1",
         QStringLiteral("https://news.example.com/radu/codes.html?x=1")},
        {"http with a port", "http://127.0.0.1:8080/latest.html",
         QStringLiteral("http://127.0.0.1:8080/latest.html")},
        {"no scheme", "news.example.com/codes.html", placeholder},
        {"another scheme", "file:///etc/passwd", placeholder},
        {"no host", "http:///codes.html", placeholder},
        {"not a URL", "http://[::1/codes.html", placeholder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const testing::ScopedVariable variable("LUCKYCODE_NEWS_URL", row.value);
        window = std::make_unique<MainWindow>(http, hosts, *shared);
        auto* link = Find<HyperlinkLabel>("latestCodesLink");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->Target().toStdString(), row.target.toStdString());
    }
}

// A news page the system cannot open (no browser to hand it to) says so in the notice box,
// with its address and the variable that sets it; one that opens adds no line.
TEST_F(MainWindowTest, ANewsPageThatCannotBeOpenedIsSaidInTheNoticeBox) {
    const QString address = QStringLiteral("http://news.example.com/latest.html");
    // Qt hands an address to the browser $BROWSER names, if there is none to ask over D-Bus.
    const testing::ScopedVariable browser("BROWSER", "/nonexistent/browser");
    const testing::ScopedVariable defaultBrowser("DEFAULT_BROWSER", nullptr);
    const testing::ScopedVariable variable("LUCKYCODE_NEWS_URL", address.toUtf8().constData());
    window = std::make_unique<MainWindow>(http, hosts, *shared);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* link = Find<HyperlinkLabel>("latestCodesLink");
    ASSERT_NE(link, nullptr);
    window->SetNoticeText("before\r\n");

    QTest::mousePress(link, Qt::LeftButton);
    EXPECT_FALSE(link->Visited());
    EXPECT_EQ(GbkToQString(window->NoticeText()).toStdString(),
              QStringLiteral("before\r\n提示：无法在浏览器中打开最新RADU码页面 "
                             "http://news.example.com/latest.html。它的网址可以用环境变量 "
                             "LUCKYCODE_NEWS_URL 设置。\r\n")
                  .toStdString());

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    window->SetNoticeText("before\r\n");
    QTest::mousePress(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(address)});
    EXPECT_TRUE(link->Visited());
    EXPECT_EQ(window->NoticeText(), "before\r\n");
}

TEST(HyperlinkLabelTest, ClearLinkColoursAndNoTarget) {
    const HyperlinkColours colours{QColor(0, 0, 255), QColor(0, 0, 255), QColor(255, 0, 0), {}};
    // With an empty target there is nothing to open: a press still emits the signal, once, but the
    // link does not become visited. The label needs no window or parent for this.
    HyperlinkLabel link("清空", QString(), colours);
    int presses = 0;
    QObject::connect(&link, &HyperlinkLabel::pressed, [&] { ++presses; });
    EXPECT_EQ(link.CaptionColour(), QColor(0, 0, 255));
    QTest::mousePress(&link, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(link.Visited());
}

}  // namespace
}  // namespace luckycode

#include "MainWindowTest.moc"
