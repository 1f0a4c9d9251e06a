// The browser windows a page opens (window.open, a link or form with a target).
#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWidget>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

namespace luckycode {

class BrowserWindows;
class SilentPage;

// A top-level window with one browser view, as a browser opens for a page's new window: its
// page is silent like the main page, on the profile of the page that asked (so it shares the
// session and the cookie mirror), and the window takes its page's title. It closes when its
// page calls window.close() or the user closes it, and is destroyed then.
class BrowserWindow : public QWidget {
    Q_OBJECT
public:
    // New windows that this window's page asks for go to `windows`, which must outlive it.
    BrowserWindow(QWebEngineProfile* profile, BrowserWindows& windows);
    ~BrowserWindow() override;

    QWebEngineView* View() const { return m_view; }
    SilentPage* Page() const { return m_page.get(); }

private:
    std::unique_ptr<SilentPage> m_page;
    QWebEngineView* m_view = nullptr;
};

// Opens the browser windows that the pages of one profile ask for and keeps track of them.
// Destroying it destroys every window still there; it must go before the profile.
class BrowserWindows : public QObject {
    Q_OBJECT
public:
    explicit BrowserWindows(QWebEngineProfile* profile);
    ~BrowserWindows() override;

    // A new window on the profile, shown; the page that asked gets its page.
    BrowserWindow* Open();
    // Closes every window as the user would; each is destroyed once events run again, or with
    // this object.
    void CloseAll();
    // The windows not yet destroyed, in the order they opened.
    QList<BrowserWindow*> Windows() const;

signals:
    void opened(luckycode::BrowserWindow* window);
    // The page of one of the windows refused a certificate (SilentPage::certificateRefused).
    void certificateRefused(const QUrl& url, QWebEngineCertificateError::Type type);

private:
    QWebEngineProfile* m_profile;
    QList<QPointer<BrowserWindow>> m_windows;
};

}  // namespace luckycode
