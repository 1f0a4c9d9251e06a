// Binds to the document shown by an embedded browser and clicks one of its links.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "text/Text.h"

class QWidget;
class QWebEngineView;

namespace luckycode {

// The properties of one link of the page body, read in one script call.
struct LinkRecord {
    QString href, id, title, innerText, className;
};

// Chooses the link for `key`: the first link with a property exactly equal to `key` (passing
// over `skip` such text matches) or, failing that earlier, the link at the key's number
// (1-based, `count` counting from its value on entry). Returns the 0-based index or -1, and
// leaves the position in `count` (-1 when nothing matches).
int FindLinkIndex(const std::vector<LinkRecord>& links, const QString& key, int skip, int& count);

// The class name of a widget's window: its metaobject class name, "" for none.
QString WindowClassName(const QWidget* widget);

// How long the page may take to answer one script call.
inline constexpr int kPageAnswerLimitMs = 1000;

class PageObject {
public:
    PageObject() = default;
    PageObject(const PageObject&) = delete;
    PageObject& operator=(const PageObject&) = delete;

    // Binds to the page shown by the browser view at or below `window`. False when `window`
    // is null or already past its widget destructor, or no page is found and none was held
    // before. A caller that may outlive the widget passes it through a QPointer.
    bool AttachToWindow(QWidget* window);
    // The browser view among the descendants of `window` (depth-first, pre-order; `window`
    // itself is not tested), or null.
    QWebEngineView* FindServerWindow(QWidget* window);
    // Asks `window` (or the view below it) for its document; true when the page answered
    // within 1000 ms with a loaded body. No view found: false, the held document is kept.
    // Otherwise the answer replaces the held document (empty when the page did not answer).
    bool FetchDocument(QWidget* window);
    // Reads the links of the held document's body and chooses one (see FindLinkIndex).
    // Returns a handle for ClickElement (the link's 0-based index) or -1; `count` as there.
    int FindLink(const Text& key, int skip, int& count);
    // FindLink with the count starting at 0.
    int FindLinkElement(const Text& key, int skip);
    // Finds the link for `key`/`skip` in the held document and clicks it; true when a link was
    // found. With `clearTarget` the link opens in the same view.
    bool ClickLink(const Text& key, int skip = 0, bool clearTarget = false);

    // True while a document is held (the view exists and its page answered at the last fetch).
    bool HasDocument() const;

private:
    // Runs `script` in the held document's page, waiting at most kPageAnswerLimitMs with
    // events dispatched. Empty when no document is held or the page did not answer.
    std::optional<QVariant> RunInDocument(const QString& script);

    QPointer<QWebEngineView> m_document;  // the view whose page is held; empty when unbound
    qint64 m_documentMark = 0;            // tags the held document inside its page; 0 for none
};

}  // namespace luckycode
