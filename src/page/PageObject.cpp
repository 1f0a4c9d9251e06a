// The page object: finds the browser view, holds its document and clicks a chosen link.
#include "page/PageObject.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>
#include <cmath>
#include <memory>

#include "core/WaitWithEvents.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// What a script call's callback leaves behind. The callback may run after the wait has given
// up, or never, so it holds this by shared ownership and touches nothing else.
struct ScriptAnswer {
    bool answered = false;
    QVariant value;
};

// Runs `script` in `view`'s page and waits for its answer with events dispatched, at most
// kPageAnswerLimitMs. Empty when the page does not answer in time or goes away meanwhile.
// The script runs in the application's own script world: the page's scripts cannot see or
// change what it leaves on the document.
std::optional<QVariant> RunScriptSync(QWebEngineView* view, const QString& script) {
    QWebEnginePage* page = view ? view->page() : nullptr;
    if (!page) return std::nullopt;

    auto answer = std::make_shared<ScriptAnswer>();
    auto waker = std::make_shared<WaitWaker>();
    const QPointer<QWebEngineView> viewAlive(view);
    const QPointer<QWebEnginePage> pageAlive(page);
    const QMetaObject::Connection viewGone =
        QObject::connect(view, &QObject::destroyed, [waker] { waker->Wake(); });
    const QMetaObject::Connection pageGone =
        QObject::connect(page, &QObject::destroyed, [waker] { waker->Wake(); });

    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [answer, waker](const QVariant& value) {
                            answer->answered = true;
                            answer->value = value;
                            waker->Wake();
                        });
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(kPageAnswerLimitMs);
    WaitWithEvents([&] { return answer->answered || !viewAlive || !pageAlive; }, deadline, waker);
    QObject::disconnect(viewGone);
    QObject::disconnect(pageGone);
    if (!answer->answered) return std::nullopt;
    return answer->value;
}

// Every document this process binds to gets its own mark, kept on the document in the
// application's script world, so a held document is told apart from a later one in the
// same view.
qint64 NextDocumentMark() {
    static qint64 lastMark = 0;
    return ++lastMark;
}

// A DOM property as text: strings as they are, SVG's animated strings by their value,
// anything else empty.
const char* const kTextOfScript =
    "var textOf = function (v) {"
    "  if (typeof v === 'string') return v;"
    "  if (v && typeof v.baseVal === 'string') return v.baseVal;"
    "  return ''; };";

}  // namespace

int FindLinkIndex(const std::vector<LinkRecord>& links, const QString& key, int skip, int& count) {
    // Positions start at 1, so a key that is not a number (0) never matches by position.
    const double keyNumber = std::trunc(ReadNumber(QStringToGbk(key)));
    qint64 position = count;
    for (size_t i = 0; i < links.size(); ++i) {
        const LinkRecord& link = links[i];
        ++position;
        const bool textMatch = link.href == key || link.id == key || link.title == key ||
                               link.innerText == key || link.className == key;
        if (textMatch) {
            if (skip > 0) {
                --skip;
                continue;
            }
        } else if (static_cast<double>(position) != keyNumber) {
            continue;
        }
        count = static_cast<int>(position);
        return static_cast<int>(i);
    }
    count = -1;
    return -1;
}

QString WindowClassName(const QWidget* widget) {
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QString();
}

bool PageObject::AttachToWindow(QWidget* window) {
    // Once its QWidget destructor has run, a widget's metaobject is QObject's: not a widget.
    if (!window || !window->metaObject()->inherits(&QWidget::staticMetaObject)) return false;
    FetchDocument(window);
    return HasDocument();
}

QWebEngineView* PageObject::FindServerWindow(QWidget* window) {
    if (!window) return nullptr;
    // The children are not changed while we look: no events are dispatched during the search.
    const QObjectList children = window->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        if (auto* view = qobject_cast<QWebEngineView*>(widget)) return view;
        if (QWebEngineView* view = FindServerWindow(widget)) return view;
    }
    return nullptr;
}

bool PageObject::FetchDocument(QWidget* window) {
    QWebEngineView* view = qobject_cast<QWebEngineView*>(window);
    if (!view) view = FindServerWindow(window);
    if (!view) return false;

    // The page has a document for us once its body is parsed; the mark is given once per
    // document and handed back on every later fetch.
    const qint64 candidate = NextDocumentMark();
    const QString script =
        QStringLiteral(
            "(function () {"
            "  if (!document.body || document.readyState === 'loading') return 0;"
            "  if (!document.__luckycodeMark) document.__luckycodeMark = %1;"
            "  return document.__luckycodeMark; })()")
            .arg(candidate);
    const QPointer<QWebEngineView> guard(view);
    const std::optional<QVariant> answer = RunScriptSync(view, script);

    m_document = nullptr;
    m_documentMark = 0;
    if (!answer || !guard) return false;
    bool isNumber = false;
    const qint64 mark = answer->toLongLong(&isNumber);
    if (!isNumber || mark <= 0) return false;
    m_document = guard;
    m_documentMark = mark;
    return true;
}

bool PageObject::HasDocument() const {
    return m_document && m_documentMark > 0;
}

std::optional<QVariant> PageObject::RunInDocument(const QString& script) {
    if (!HasDocument()) return std::nullopt;
    return RunScriptSync(m_document, script);
}

int PageObject::FindLink(const Text& key, int skip, int& count) {
    // One call reads every link; the elements stay on the document so the click reaches the
    // very element chosen even if the page changes its links in between.
    const QString script =
        QStringLiteral(
            "(function () {"
            "  if (document.__luckycodeMark !== %1 || !document.body) return null;"
            "  %2"
            "  var links = Array.prototype.slice.call("
            "      document.body.getElementsByTagName('a'));"
            "  document.__luckycodeLinks = links;"
            "  return links.map(function (a) {"
            "    return [textOf(a.href), textOf(a.id), textOf(a.title),"
            "            textOf(a.innerText), textOf(a.className)]; }); })()")
            .arg(m_documentMark)
            .arg(QLatin1String(kTextOfScript));
    std::vector<LinkRecord> links;
    if (const std::optional<QVariant> answer = RunInDocument(script)) {
        const QVariantList rows = answer->toList();
        links.reserve(rows.size());
        for (const QVariant& row : rows) {
            const QVariantList fields = row.toList();
            LinkRecord link;
            QString* const targets[] = {&link.href, &link.id, &link.title, &link.innerText,
                                        &link.className};
            for (int i = 0; i < 5 && i < fields.size(); ++i) *targets[i] = fields[i].toString();
            links.push_back(std::move(link));
        }
    }
    return FindLinkIndex(links, GbkToQString(key), skip, count);
}

int PageObject::FindLinkElement(const Text& key, int skip) {
    int count = 0;
    return FindLink(key, skip, count);
}

bool PageObject::ClickLink(const Text& key, int skip, bool clearTarget) {
    const int element = FindLinkElement(key, skip);
    if (element < 0) return false;
    // The outcome of the click itself is not looked at.
    RunInDocument(QStringLiteral("(function () {"
                                 "  if (document.__luckycodeMark !== %1) return false;"
                                 "  var a = (document.__luckycodeLinks || [])[%2];"
                                 "  if (!a) return false;"
                                 "  if (%3) a.target = '';"
                                 "  a.click();"
                                 "  return true; })()")
                      .arg(m_documentMark)
                      .arg(element)
                      .arg(clearTarget ? QStringLiteral("true") : QStringLiteral("false")));
    return true;
}

}  // namespace luckycode
