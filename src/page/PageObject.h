// Binds to the document shown by an embedded browser and clicks one of its links.
#pragma once

#include <QPointer>
#include <QString>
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

class PageObject {
public:
    PageObject() = default;
    PageObject(const PageObject&) = delete;
    PageObject& operator=(const PageObject&) = delete;

    // Binds to the page shown by the browser view at or below `window`. False when `window`
    // no longer exists or no page is found and none was held before.
    bool AttachToWindow(QWidget* window);
    // The browser view among the descendants of `window` (depth-first, pre-order), or null.
    QWebEngineView* FindServerWindow(QWidget* window);
    // Asks `window` (or the view below it) for its document; true when the page answered
    // within 1000 ms.
    bool FetchDocument(QWidget* window);
    // Finds the link for `key`/`skip` in the held document and clicks it; true when a link was
    // found. With `clearTarget` the link opens in the same view.
    bool ClickLink(const Text& key, int skip = 0, bool clearTarget = false);

private:
    QPointer<QWebEngineView> m_document;  // the view whose page is held; empty when unbound
    QPointer<QWidget> m_windowHandle;
};

}  // namespace luckycode
