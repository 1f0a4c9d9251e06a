// The embedded browser's page and the cookie mirror between the browser and the HTTP stack.
#pragma once

#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

class QNetworkCookie;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace luckycode {

class BrowserWindows;
class CookieStore;

// A page that shows no dialogs of its own: script alerts, confirms and prompts are answered
// silently, console messages are dropped, and every navigation proceeds. A new window it asks
// for (window.open, a link or form with a target, a middle- or Ctrl-click) opens as a window of
// `newWindows`, on the same profile; without it the request is dropped. A certificate error is
// never accepted: the browser refuses the address and shows its own error page.
class SilentPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit SilentPage(QWebEngineProfile* profile, BrowserWindows* newWindows = nullptr,
                        QObject* parent = nullptr);

signals:
    // The browser refused the certificate of `url`, the address the page's main frame was
    // loading, for the reason `type`.
    void certificateRefused(const QUrl& url, QWebEngineCertificateError::Type type);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    BrowserWindows* m_newWindows;
    // Where the main frame was last sent (its request or a redirect), to tell its certificate
    // errors from those of frames and resources, which the browser reports alike.
    QUrl m_mainFrameTarget;
};

// The address a cookie belongs to: http (https when secure), its domain without the leading
// dot, its path.
QUrl CookieOrigin(const QNetworkCookie& cookie);

// F5 and Ctrl+R anywhere in `window` reload the page of `view`, as in a browser; both must live
// as long as each other.
void ReloadOnKeys(QWidget& window, QWebEngineView& view);

// Mirrors cookies both ways until `profile` is destroyed; `store` must outlive it. What the
// browser adds or removes goes into `store`, and what a response stores in `store` (on any
// thread) is set in the browser on the profile's thread. Cookies already in `store` are copied
// to the browser during the call.
void MirrorCookies(QWebEngineProfile& profile, CookieStore& store);

}  // namespace luckycode
