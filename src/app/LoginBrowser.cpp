// The embedded browser's page and the cookie mirror between the browser and the HTTP stack.
#include "app/LoginBrowser.h"

#include <QDateTime>
#include <QKeySequence>
#include <QNetworkCookie>
#include <QShortcut>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/BrowserWindow.h"
#include "http/CookieStore.h"

namespace luckycode {

namespace {
// One address; scheme and port left out, as the browser may move an address to https by
// itself (HSTS).
bool SameTarget(const QUrl& a, const QUrl& b) {
    const auto where = QUrl::RemoveScheme | QUrl::RemovePort | QUrl::RemoveFragment;
    return !a.isEmpty() && a.adjusted(where) == b.adjusted(where);
}
}  // namespace

SilentPage::SilentPage(QWebEngineProfile* profile, BrowserWindows* newWindows, QObject* parent)
    : QWebEnginePage(profile, parent), m_newWindows(newWindows) {
    // Neither accepted nor deferred here, the error is rejected once the signal returns.
    connect(this, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& error) {
                if (SameTarget(error.url(), m_mainFrameTarget))
                    emit certificateRefused(error.url(), error.type());
            });
}

void SilentPage::javaScriptAlert(const QUrl&, const QString&) {}

bool SilentPage::javaScriptConfirm(const QUrl&, const QString&) {
    return true;
}

bool SilentPage::javaScriptPrompt(const QUrl&, const QString&, const QString& defaultValue,
                                  QString* result) {
    if (result) *result = defaultValue;
    return true;
}

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                          const QString&) {}

bool SilentPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (isMainFrame) m_mainFrameTarget = url;
    return true;
}

QWebEnginePage* SilentPage::createWindow(WebWindowType) {
    // Every kind (window, tab, background tab, dialog) gets a window: the tool has no tabs.
    return m_newWindows ? m_newWindows->Open()->Page() : nullptr;
}

void ReloadOnKeys(QWidget& window, QWebEngineView& view) {
    // Both, whatever the desktop's own reload key: a page that did not load is tried again
    // without the mouse.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, &window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &view, [&view] { view.reload(); });
    }
}

QUrl CookieOrigin(const QNetworkCookie& cookie) {
    QString host = cookie.domain();
    if (host.startsWith(u'.')) host.remove(0, 1);
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return origin;
}

void MirrorCookies(QWebEngineProfile& profile, CookieStore& store) {
    QWebEngineCookieStore* browserCookies = profile.cookieStore();
    // The browser's store takes a cookie by its Set-Cookie form, where any Domain attribute makes
    // a domain cookie: a host-only one (a bare host, no leading dot) goes without it, so that the
    // browser, too, keeps it for the host of its origin alone.
    auto setInBrowser = [browserCookies](QNetworkCookie cookie) {
        const QUrl origin = CookieOrigin(cookie);
        if (!cookie.domain().startsWith(u'.')) cookie.setDomain(QString());
        browserCookies->setCookie(cookie, origin);
    };
    // The browser reports a host-only cookie with its bare host as domain, the store's form too.
    QObject::connect(browserCookies, &QWebEngineCookieStore::cookieAdded, &profile,
                     [&store](const QNetworkCookie& cookie) {
                         store.InsertFromBrowser(cookie, CookieOrigin(cookie));
                     });
    QObject::connect(browserCookies, &QWebEngineCookieStore::cookieRemoved, &profile,
                     [&store](const QNetworkCookie& cookie) { store.RemoveFromBrowser(cookie); });
    // Emitted on worker threads; the browser's store is used on the window's thread only.
    // A cookie without a name stays with the HTTP stack: the browser's store takes a cookie
    // by its Set-Cookie form, which Qt's cookie type has none of for it.
    QObject::connect(
        &store, &CookieStore::cookieStored, &profile,
        [setInBrowser](const QNetworkCookie& cookie) {
            if (!cookie.name().isEmpty()) setInBrowser(cookie);
        },
        Qt::QueuedConnection);
    // An answer that deletes a cookie deletes it in the browser too: the browser's store takes a
    // deletion as a Set-Cookie whose expiry has passed, and matches it by name, domain (or host,
    // for a host-only one) and path.
    QObject::connect(
        &store, &CookieStore::cookieDeleted, &profile,
        [setInBrowser](QNetworkCookie cookie) {
            if (cookie.name().isEmpty()) return;
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
            setInBrowser(cookie);
        },
        Qt::QueuedConnection);
    for (const QNetworkCookie& cookie : store.AllCookies())
        if (!cookie.name().isEmpty()) setInBrowser(cookie);
}

}  // namespace luckycode
