// When a run's alerts become desktop notifications.
#include "app/DesktopNotices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStringList>
#include <QWidget>

#include "app/BrowserWindow.h"
#include "app/NotificationService.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// The size of the icon sent as pixels: what notification services show.
constexpr int kIconPixels = 64;
// The menu entry's Chinese name and its icon's name in the icon theme.
constexpr const char16_t* kAppName = u"幸运码兑换工具";
constexpr const char* kIconName = "luckycode";

}  // namespace

DesktopNotices::DesktopNotices(QWidget& window) : QObject(&window), m_window(window) {
    m_gapEnd.setSingleShot(true);
    // A coarse timer may fire 5 % early: the gap is a promise.
    m_gapEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_gapEnd, &QTimer::timeout, this, [this] { ShowHeld(); });
}

void DesktopNotices::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        m_held.clear();
        m_gapEnd.stop();
    }
}

bool DesktopNotices::UserAtTool() const {
    if (!m_window.isVisible()) return true;
    QWidget* active = QApplication::activeWindow();
    if (!active) return false;
    // The window's own dialogs and questions, and the windows its browser's pages opened.
    return active == &m_window || m_window.isAncestorOf(active) ||
           qobject_cast<BrowserWindow*>(active) != nullptr;
}

void DesktopNotices::Tell(const RunAlert& alert) {
    if (!m_enabled || UserAtTool()) return;
    m_held.push_back(alert);
    if (m_sinceShown.isValid() && m_sinceShown.elapsed() < m_gap.count()) {
        if (!m_gapEnd.isActive()) m_gapEnd.start(int(m_gap.count() - m_sinceShown.elapsed()));
        return;
    }
    ShowHeld();
}

void DesktopNotices::ShowHeld() {
    if (m_held.empty()) return;
    const std::vector<RunAlert> held = std::move(m_held);
    m_held.clear();
    if (!m_enabled || UserAtTool()) return;
    // The latest names the notification; each alert of the gap is a line, in the order they came.
    QStringList lines;
    for (const RunAlert& alert : held) lines << GbkToQString(alert.body);
    // A pause waits for the user however long they are away; the rest are news that may pass.
    const int expireMs = held.back().kind == AlertKind::Paused ? 0 : -1;
    Service().Show(GbkToQString(held.back().title), lines.join(u'\n'), expireMs);
    m_sinceShown.start();
}

NotificationService& DesktopNotices::Service() {
    if (!m_service) {
        const QIcon icon = m_window.windowIcon();
        m_service =
            new NotificationService({QString::fromUtf16(kAppName), QString::fromLatin1(kIconName),
                                     icon.isNull() ? QImage() : icon.pixmap(kIconPixels).toImage(),
                                     QGuiApplication::desktopFileName()},
                                    this);
        connect(m_service, &NotificationService::clicked, this, [this] {
            if (!m_window.isVisible()) return;
            if (m_window.isMinimized()) m_window.showNormal();
            m_window.raise();
            m_window.activateWindow();
        });
    }
    return *m_service;
}

}  // namespace luckycode
