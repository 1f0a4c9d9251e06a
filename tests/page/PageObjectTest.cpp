// Tests of the page object: the link choice, the view search, and clicks in a real browser.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

#include "page/PageObject.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// ---- the link choice ----

std::vector<LinkRecord> PlainLinks(int n) {
    // The records are numbered from 1. "link 38" is not equal to "38", so a bare number matches
    // these links by position only, unless a case changes a field.
    std::vector<LinkRecord> links(n);
    for (int i = 0; i < n; ++i) {
        links[i].href = QStringLiteral("http://page.invalid/l%1").arg(i + 1);
        links[i].innerText = QStringLiteral("link %1").arg(i + 1);
    }
    return links;
}

// One call of FindLinkIndex: its inputs and both of its results. The count goes in and comes out,
// so it has a value for each direction.
struct ChoiceCase {
    const char* name;
    std::vector<LinkRecord> links;
    QString key;
    int skip;
    // Positions continue from this value: with 30 on entry, the first link is number 31.
    int countOnEntry;
    int index;  // expected 0-based index, -1 for none
    int count;  // expected count on return
};

std::vector<ChoiceCase> ChoiceCases() {
    std::vector<ChoiceCase> cases;
    // Takes the list by value and returns the changed copy, so calls can be nested to change
    // several links. The field is chosen by a pointer to member.
    auto with = [](std::vector<LinkRecord> links, int i, QString LinkRecord::*field,
                   const QString& value) {
        links[i].*field = value;
        return links;
    };
    // Without a text match, key "38" is a position counted from 1: index 37, and a count of 38
    // links passed.
    cases.push_back({"PositionWhenNoText", PlainLinks(40), "38", 0, 0, 37, 38});
    // The links are tried in order and the first match of either kind wins. Here the text at index
    // 4 comes before position 38; in the next case the position comes before the text at index 39.
    cases.push_back({"TextBeforePositionWins",
                     with(PlainLinks(40), 4, &LinkRecord::innerText, "38"), "38", 0, 0, 4, 5});
    cases.push_back({"PositionBeforeTextWins", with(PlainLinks(40), 39, &LinkRecord::id, "38"),
                     "38", 0, 0, 37, 38});
    cases.push_back({"HrefComparedWhole", PlainLinks(5), "http://page.invalid/l4", 0, 0, 3, 4});
    cases.push_back({"ClassNameMatches", with(PlainLinks(5), 2, &LinkRecord::className, "bind"),
                     "bind", 0, 0, 2, 3});
    cases.push_back({"TitleMatches", with(PlainLinks(5), 1, &LinkRecord::title, "绑定大区"),
                     "绑定大区", 0, 0, 1, 2});
    // Neither "Bind " with its trailing space nor "bind" in lower case equals "Bind". With no
    // match, index and count are both -1.
    cases.push_back(
        {"ComparisonIsExact",
         with(with(PlainLinks(5), 0, &LinkRecord::innerText, "Bind "), 1, &LinkRecord::id, "bind"),
         "Bind", 0, 0, -1, -1});
    {
        // The match at index 1 uses up the skip, so the one at index 3 is taken and the count is
        // 4.
        auto links = with(with(PlainLinks(6), 1, &LinkRecord::id, "9"), 3, &LinkRecord::id, "9");
        cases.push_back({"SkipOneGivesSecondTextMatch", links, "9", 1, 0, 3, 4});
    }
    {
        // The skip uses up the text match at index 0. Position 3, which is index 2, then comes
        // before the second text match at index 4.
        auto links = with(with(PlainLinks(6), 0, &LinkRecord::id, "3"), 4, &LinkRecord::id, "3");
        cases.push_back({"PositionBeforeSecondTextMatchWins", links, "3", 1, 0, 2, 3});
    }
    // Link 2 fits by text and by position. The text match uses up the skip, and the same link is
    // then not tried by position, so nothing is found.
    cases.push_back({"SkipPassesOverTextMatchAtThePosition",
                     with(PlainLinks(3), 1, &LinkRecord::id, "2"), "2", 1, 0, -1, -1});
    // Only text matches are skipped: one of the three skips is used at index 0, and position 4 is
    // still taken.
    cases.push_back({"SkipBeyondTextMatchesStillFindsPosition",
                     with(PlainLinks(5), 0, &LinkRecord::id, "4"), "4", 3, 0, 3, 4});
    cases.push_back({"NonNumberNeverByPosition", PlainLinks(3), "abc", 0, 0, -1, -1});
    // Positions begin at 1, so neither 0 nor a negative number can name a link.
    cases.push_back({"ZeroNeverByPosition", PlainLinks(3), "0", 0, 0, -1, -1});
    cases.push_back({"NegativeNeverByPosition", PlainLinks(3), "-1", 0, 0, -1, -1});
    cases.push_back({"FewerLinksThanKey", PlainLinks(10), "38", 0, 0, -1, -1});
    cases.push_back({"NoLinks", {}, "38", 0, 0, -1, -1});
    // The key is read as its leading number with the fraction cut off: "3.9x" gives 3, which is
    // index 2.
    cases.push_back({"LeadingNumberTruncated", PlainLinks(5), "3.9x", 0, 0, 2, 3});
    // Counting on from 30, the eighth link is number 38, hence index 7.
    cases.push_back({"CountStartsFromItsValue", PlainLinks(10), "38", 0, 30, 7, 38});
    return cases;
}

TEST(FindLinkIndex, ChoosesByTheTable) {
    for (const ChoiceCase& c : ChoiceCases()) {
        SCOPED_TRACE(c.name);
        // A local copy, because the call changes the count and the case is constant.
        int count = c.countOnEntry;
        EXPECT_EQ(FindLinkIndex(c.links, c.key, c.skip, count), c.index);
        EXPECT_EQ(count, c.count);
    }
}

// ---- finding the view ----

TEST(FindServerWindow, FindsAGrandchildAndPrefersTheEarlierSubtree) {
    QWidget top;
    auto* first = new QWidget(&top);
    auto* middle = new QWidget(first);
    auto* deep = new QWebEngineView(middle);
    auto* second = new QWidget(&top);
    // This view lies two levels below the top and the other one three. A search level by level
    // would find this one first, so the tree tells the two orders apart.
    new QWebEngineView(second);
    PageObject pageObject;
    // Depth-first, pre-order: the view deep in the first child comes before the second child's.
    EXPECT_EQ(pageObject.FindServerWindow(&top), deep);
    EXPECT_EQ(WindowClassName(deep), "QWebEngineView");
}

TEST(FindServerWindow, GivesNullWithoutAView) {
    QWidget top;
    new QWidget(new QWidget(&top));
    PageObject pageObject;
    EXPECT_EQ(pageObject.FindServerWindow(&top), nullptr);
    // A failed attach leaves the object without a document.
    EXPECT_FALSE(pageObject.AttachToWindow(&top));
    EXPECT_FALSE(pageObject.HasDocument());
}

TEST(FindServerWindow, DoesNotTestTheWindowItself) {
    // The search covers only what lies below the given widget. AttachToWindow does accept a view
    // itself, as the browser tests show.
    QWebEngineView view;
    PageObject pageObject;
    EXPECT_EQ(pageObject.FindServerWindow(&view), nullptr);
}

TEST(AttachToWindow, FalseForAMissingOrDestroyedWidget) {
    PageObject pageObject;
    EXPECT_FALSE(pageObject.AttachToWindow(nullptr));

    auto* widget = new QWidget;
    // The QPointer turns null when the widget is deleted, so the call below receives null and not
    // a stale address.
    QPointer<QWidget> held(widget);
    delete widget;
    EXPECT_FALSE(pageObject.AttachToWindow(held));

    // A press handled while the widget is being torn down.
    auto* dying = new QWidget;
    // Starts as true so that only the call in the handler can make it false; `reached` proves that
    // the handler ran at all.
    bool attached = true;
    bool reached = false;
    // The signal comes while the destructor runs: the pointer is not null, yet the object is no
    // longer a usable widget.
    QObject::connect(dying, &QObject::destroyed, [&](QObject* object) {
        reached = true;
        attached = pageObject.AttachToWindow(static_cast<QWidget*>(object));
    });
    delete dying;
    EXPECT_TRUE(reached);
    EXPECT_FALSE(attached);
}

// ---- a real browser ----

// A view with its own off-the-record profile, loaded synchronously.
class BrowserTest : public testing::Test {
protected:
    void SetUp() override {
        m_profile = std::make_unique<QWebEngineProfile>();
        m_view = new QWebEngineView;
        m_view->setPage(new QWebEnginePage(m_profile.get(), m_view));
        m_view->resize(800, 600);
        m_container.resize(800, 600);
        // The view becomes a child of the container, so that attaching to the container has to
        // search for it.
        m_view->setParent(&m_container);
    }
    // Deletes the view while the profile its page uses still exists. The container would do it too
    // late, as it is destroyed after the profile. If a test has already deleted the view, the
    // pointer is null and this does nothing.
    void TearDown() override { delete m_view.data(); }

    bool Load(const QString& html) {
        QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
        m_view->setHtml(html, QUrl("http://page.invalid/start"));
        return finished.wait(10000) && finished.first().first().toBool();
    }

    // Evaluates `script` in the page's own world; empty when it does not answer.
    QVariant Evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        m_view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 5000)) return {};
        return result;
    }

    // Keeps the page's thread busy for `busyMs` from its next task on, so script calls wait.
    bool KeepPageBusy(int busyMs) {
        // The loop is put into a timer so that this script can return true first. Run directly, it
        // would hold up its own answer.
        return Evaluate(QStringLiteral("setTimeout(function () { var end = Date.now() + %1;"
                                       " while (Date.now() < end) {} }, 0); true")
                            .arg(busyMs))
            .toBool();
    }

    bool WaitForFragment(const QString& fragment) {
        // A click on a fragment link changes only the address and loads no new page, so the URL is
        // watched rather than loadFinished.
        return QTest::qWaitFor([&] { return m_view->url().fragment() == fragment; }, 5000);
    }

    static QString Links(int n, const QString& extra = {}) {
        QString html = "<html><body>" + extra;
        // Each link leads to its own fragment, so the address shows which one was clicked: the
        // 38th gives "l38".
        for (int i = 1; i <= n; ++i) html += QStringLiteral("<a href='#l%1'>link %1</a> ").arg(i);
        return html + "</body></html>";
    }

    QWidget m_container;
    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<QWebEngineView> m_view;
    PageObject m_pageObject;
};

TEST_F(BrowserTest, AttachesThroughTheContainerAndClicksByPosition) {
    ASSERT_TRUE(Load(Links(40)));
    EXPECT_TRUE(m_pageObject.AttachToWindow(&m_container));
    EXPECT_TRUE(m_pageObject.ClickLink("38"));
    EXPECT_TRUE(WaitForFragment("l38"));
}

TEST_F(BrowserTest, ClicksTheTextMatchWithAGbkKey) {
    ASSERT_TRUE(
        Load("<html><body><a href='#a'>a</a><p><a href='#b'>绑定大区</a></p>"
             "<a href='#c' class='绑定大区'>c</a></body></html>"));
    EXPECT_TRUE(m_pageObject.AttachToWindow(m_view));
    // The key is passed in GBK and must match the page's Unicode text. The link inside the
    // paragraph is index 1 in document order; with one skip, the link whose class has the same
    // text is found at index 2.
    EXPECT_EQ(m_pageObject.FindLinkElement(QStringToGbk("绑定大区"), 0), 1);
    EXPECT_EQ(m_pageObject.FindLinkElement(QStringToGbk("绑定大区"), 1), 2);
    EXPECT_TRUE(m_pageObject.ClickLink(QStringToGbk("绑定大区")));
    EXPECT_TRUE(WaitForFragment("b"));
}

TEST_F(BrowserTest, ReadsTheAbsoluteHrefAndOnlyLinksOfTheBody) {
    // Links in the head are not in the body; the href is the resolved address.
    ASSERT_TRUE(
        Load("<html><head></head><body><a href='other'>x</a>"
             "<a href='#target'>y</a></body></html>"));
    ASSERT_TRUE(m_pageObject.AttachToWindow(m_view));
    int count = 0;
    // The first link is chosen, so the count goes from 0 to 1.
    EXPECT_EQ(m_pageObject.FindLink("http://page.invalid/other", 0, count), 0);
    EXPECT_EQ(count, 1);
    count = 0;
    // The attribute as written in the page does not match, since only the resolved address is
    // compared. With no match the count becomes -1.
    EXPECT_EQ(m_pageObject.FindLink("other", 0, count), -1);
    EXPECT_EQ(count, -1);
}

TEST_F(BrowserTest, NoLinkChosenClicksNothing) {
    ASSERT_TRUE(Load(Links(10)));
    ASSERT_TRUE(m_pageObject.AttachToWindow(m_view));
    EXPECT_FALSE(m_pageObject.ClickLink("38"));
    // No link has position 38 in a page of ten, so the address must stay without a fragment.
    EXPECT_EQ(m_view->url().fragment(), "");
}

TEST_F(BrowserTest, ClearTargetOpensANewWindowLinkInTheSameView) {
    // The page counts its clicks, because a click on a link for a new window leaves no trace in
    // this view. The counter shows that the click arrived although nothing opened.
    const QString html =
        "<html><body><a id='out' href='#opened' target='_blank'>out</a>"
        "<script>var clicks = 0; document.getElementById('out')"
        ".addEventListener('click', function () { ++clicks; });</script></body></html>";
    ASSERT_TRUE(Load(html));
    ASSERT_TRUE(m_pageObject.AttachToWindow(m_view));

    // Left alone, the link asks for a new window, which this view does not give.
    EXPECT_TRUE(m_pageObject.ClickLink("out"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Evaluate("clicks").toInt() == 1; }, 5000));
    EXPECT_EQ(Evaluate("document.getElementById('out').target").toString(), "_blank");
    EXPECT_EQ(m_view->url().fragment(), "");

    // The third argument makes the click remove the link's target first, so the link opens in this
    // view. The target is still empty afterwards.
    EXPECT_TRUE(m_pageObject.ClickLink("out", 0, true));
    EXPECT_TRUE(WaitForFragment("opened"));
    EXPECT_EQ(Evaluate("document.getElementById('out').target").toString(), "");
}

TEST_F(BrowserTest, AHeldDocumentIsNotTheNextPage) {
    ASSERT_TRUE(Load(Links(40)));
    ASSERT_TRUE(m_pageObject.AttachToWindow(m_view));
    // The same content is loaded again, so the refusal below depends on which document is held,
    // not on what it contains.
    ASSERT_TRUE(Load(Links(40)));
    // Only a new attach picks up the page shown now.
    EXPECT_FALSE(m_pageObject.ClickLink("38"));
    EXPECT_TRUE(m_pageObject.AttachToWindow(m_view));
    EXPECT_TRUE(m_pageObject.ClickLink("38"));
    EXPECT_TRUE(WaitForFragment("l38"));
}

TEST_F(BrowserTest, AViewThatGoesAwayGivesNothing) {
    ASSERT_TRUE(Load(Links(40)));
    ASSERT_TRUE(m_pageObject.AttachToWindow(&m_container));
    // Deleted behind the page object's back, without telling it: it must notice this itself before
    // it uses the view.
    delete m_view.data();
    EXPECT_FALSE(m_pageObject.HasDocument());
    EXPECT_FALSE(m_pageObject.ClickLink("38"));
    // No view left: the attach finds none and holds nothing.
    EXPECT_FALSE(m_pageObject.AttachToWindow(&m_container));
}

TEST_F(BrowserTest, APageThatDoesNotAnswerInTimeGivesNoDocument) {
    ASSERT_TRUE(Load(Links(40)));
    ASSERT_TRUE(m_pageObject.AttachToWindow(m_view));
    // Of the 6 seconds, one passes before the attach, so about five remain. An attach that waited
    // for the page would exceed the 3 seconds allowed below.
    ASSERT_TRUE(KeepPageBusy(6000));
    // The busy loop starts from a timer, which a loaded machine may run after a script that
    // arrives next; a second later it has surely started, with five seconds still to go.
    QTest::qWait(1000);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(m_pageObject.AttachToWindow(m_view));
    EXPECT_LT(elapsed.elapsed(), 3000);  // gave up at the limit, not when the page woke
    EXPECT_FALSE(m_pageObject.HasDocument());
    // The document held from the first attach is gone as well, so the search gives -1 rather than
    // a result from the old hold.
    EXPECT_EQ(m_pageObject.FindLinkElement("38", 0), -1);
    // Once the page answers again it is found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pageObject.AttachToWindow(m_view); }, 10000));
    EXPECT_EQ(m_pageObject.FindLinkElement("38", 0), 37);
}

TEST_F(BrowserTest, AViewDestroyedDuringTheWaitEndsItSafely) {
    ASSERT_TRUE(Load(Links(40)));
    ASSERT_TRUE(KeepPageBusy(4000));
    // The deletion falls due while the attach waits for the busy page, which has to run the event
    // loop for it to happen. With the view as context, the timer is dropped if the view goes away
    // earlier.
    QTimer::singleShot(100, m_view.data(), [this] { m_view->deleteLater(); });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(m_pageObject.AttachToWindow(&m_container));
    // The bound is far below the 4 seconds the page stays busy, so an attach that waited for the
    // page's answer would fail here.
    EXPECT_LT(elapsed.elapsed(), 900);  // ended by the view going away, before the limit
    EXPECT_TRUE(m_view.isNull());
    EXPECT_FALSE(m_pageObject.HasDocument());
}

}  // namespace
}  // namespace luckycode
