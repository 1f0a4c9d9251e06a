// When a run's alerts become desktop notifications: only while the user is away from the
// window, one at a time and at most one in a gap, and choosing one brings the window back.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <vector>

#include "redeem/RunAlerts.h"

class QWidget;

namespace luckycode {

class NotificationService;

// The notifications of `window`'s runs ("桌面通知", on from the start, for the window's life).
// An alert becomes a notification only while the window is shown and neither it nor another
// window of the tool is the active one; within the gap after a notification, alerts are held
// and go out together as the next one when the gap is over, or are dropped when the user is
// back first. A notification still shown is replaced, not stacked. Choosing one (its default
// action) raises and activates the window.
class DesktopNotices : public QObject {
public:
    // The shortest time from one notification to the next.
    static constexpr std::chrono::milliseconds kShortestGap{30000};

    // `window` must outlive it (it is a child of the window).
    explicit DesktopNotices(QWidget& window);

    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    // Tests wait less than kShortestGap.
    void SetShortestGap(std::chrono::milliseconds gap) { m_gap = gap; }

    // Notifies of `alert` now, later folded into the next notification, or not at all (see the
    // class).
    void Tell(const RunAlert& alert);

private:
    // The user is at the tool: the window or one of the tool's windows is active, or the window
    // is not shown at all.
    bool UserAtTool() const;
    // The held alerts as one notification, when the user is still away.
    void ShowHeld();
    NotificationService& Service();

    QWidget& m_window;
    bool m_enabled = true;
    std::chrono::milliseconds m_gap = kShortestGap;
    QElapsedTimer m_sinceShown;  // invalid until the first notification
    std::vector<RunAlert> m_held;
    QTimer m_gapEnd;
    NotificationService* m_service = nullptr;  // made with the first notification
};

}  // namespace luckycode
