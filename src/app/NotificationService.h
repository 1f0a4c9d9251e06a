// The desktop's notification service: the freedesktop interface org.freedesktop.Notifications
// on the session bus, spoken through Qt D-Bus.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

namespace luckycode {

// What every notification of the tool carries beside its text.
struct NotificationLook {
    QString appName;
    QString iconName;      // a name of the icon theme (the menu entry's Icon)
    QImage icon;           // sent as pixels too, for a tool not installed; may be null
    QString desktopEntry;  // the menu entry's id, without ".desktop"; may be empty
};

// One notification at a time on the session bus's notification service. Nothing here waits for
// the service: a call's answer comes later, or never, and the window goes on meanwhile. Where
// there is no bus or no service, nothing fails and one line goes to standard error, once.
class NotificationService : public QObject {
    Q_OBJECT
public:
    // The bus is reached when the first notification goes out.
    explicit NotificationService(NotificationLook look, QObject* parent = nullptr);

    // Shows `summary` and `body` in place of the notification this object showed last while that
    // one is still shown. `expireMs` as the interface has it: -1 the service's default, 0 until
    // the user dismisses it.
    void Show(const QString& summary, const QString& body, int expireMs);

signals:
    // The user chose a notification of this object's (its default action: usually a click).
    void clicked();

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnNotificationClosed(uint id, uint reason);

private:
    struct Content {
        QString summary;
        QString body;
        int expireMs = -1;
    };
    // Connects to the bus and its signals once; false when there is no bus.
    bool Reach();
    void Send(const Content& content);
    void Answered(QDBusPendingCallWatcher* call);
    // The one line on standard error.
    void Complain(const QString& why);

    NotificationLook m_look;
    std::optional<QDBusConnection> m_bus;
    uint m_shownId = 0;      // the notification still shown; 0: none
    uint m_lastId = 0;       // the latest notification, shown or not, whose action may still come
    bool m_sending = false;  // a Notify is on its way; its id is not known yet
    std::optional<Content> m_waiting;  // to go out once that id is known
    bool m_complained = false;
};

}  // namespace luckycode
