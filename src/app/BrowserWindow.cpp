// The browser windows a page opens (window.open, a link or form with a target).
#include "app/BrowserWindow.h"

#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/LoginBrowser.h"

namespace luckycode {

namespace {
// A window the page gives no size for, as window.open without features or a link's target.
constexpr QSize kDefaultSize(800, 600);
}  // namespace

BrowserWindow::BrowserWindow(QWebEngineProfile* profile, BrowserWindows& windows)
    : QWidget(nullptr, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_page = std::make_unique<SilentPage>(profile, &windows);
    m_view = new QWebEngineView(this);
    m_view->setPage(m_page.get());
    ReloadOnKeys(*this, *m_view);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(kDefaultSize);

    connect(m_page.get(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    // window.close() of its page: Chromium lets a page close a window opened for it, as this.
    connect(m_page.get(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // The place and size window.open asked for, of the view's area as in a browser, no larger
    // than the screen.
    connect(m_page.get(), &QWebEnginePage::geometryChangeRequested, this,
            [this](const QRect& geometry) {
                QSize size = geometry.size();
                if (const QScreen* shown = screen())
                    size = size.boundedTo(shown->availableGeometry().size());
                if (size.isEmpty()) return;
                setGeometry(QRect(geometry.topLeft(), size));
            });
}

BrowserWindow::~BrowserWindow() {
    // The view goes before its page.
    delete m_view;
    m_view = nullptr;
    m_page.reset();
}

BrowserWindows::BrowserWindows(QWebEngineProfile* profile) : m_profile(profile) {}

BrowserWindows::~BrowserWindows() {
    for (const QPointer<BrowserWindow>& window : m_windows) delete window.data();
}

BrowserWindow* BrowserWindows::Open() {
    m_windows.removeAll(nullptr);
    auto* window = new BrowserWindow(m_profile, *this);
    connect(window->Page(), &SilentPage::certificateRefused, this,
            &BrowserWindows::certificateRefused);
    m_windows.append(window);
    window->show();
    emit opened(window);
    return window;
}

void BrowserWindows::CloseAll() {
    for (const QPointer<BrowserWindow>& window : m_windows)
        if (window) window->close();
}

QList<BrowserWindow*> BrowserWindows::Windows() const {
    QList<BrowserWindow*> alive;
    for (const QPointer<BrowserWindow>& window : m_windows)
        if (window) alive.append(window.data());
    return alive;
}

}  // namespace luckycode
