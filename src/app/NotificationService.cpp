// The desktop's notification service, spoken through Qt D-Bus.
#include "app/NotificationService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <cstdio>

namespace luckycode {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The interface's image-data hint: width, height, row stride, alpha, bits per sample, channels
// and the RGBA bytes.
QDBusArgument ImageData(const QImage& icon) {
    const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument image;
    image.beginStructure();
    image << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
          << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
    image.endStructure();
    return image;
}

}  // namespace

NotificationService::NotificationService(NotificationLook look, QObject* parent)
    : QObject(parent), m_look(std::move(look)) {}

bool NotificationService::Reach() {
    if (m_bus) return m_bus->isConnected();
    m_bus = QDBusConnection::sessionBus();
    if (!m_bus->isConnected()) {
        Complain(QStringLiteral("no session bus (%1)").arg(m_bus->lastError().message()));
        return false;
    }
    // From any sender: naming the service would look up its owner, a call that waits. The ids
    // tell the tool's own notifications apart.
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                   SLOT(OnActionInvoked(uint, QString)));
    m_bus->connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(OnNotificationClosed(uint, uint)));
    return true;
}

void NotificationService::Show(const QString& summary, const QString& body, int expireMs) {
    const Content content{summary, body, expireMs};
    // The one on its way is replaced as soon as its id is known.
    if (m_sending) {
        m_waiting = content;
        return;
    }
    Send(content);
}

void NotificationService::Send(const Content& content) {
    if (!Reach()) return;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!m_look.desktopEntry.isEmpty())
        hints[QStringLiteral("desktop-entry")] = m_look.desktopEntry;
    if (!m_look.icon.isNull())
        hints[QStringLiteral("image-data")] = QVariant::fromValue(ImageData(m_look.icon));
    // "default" is the action of a click on the notification itself.
    notify << m_look.appName << m_shownId << m_look.iconName << content.summary << content.body
           << QStringList{QStringLiteral("default"), QStringLiteral("打开窗口")} << hints
           << content.expireMs;
    m_sending = true;
    auto* call = new QDBusPendingCallWatcher(m_bus->asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) { Answered(finished); });
}

void NotificationService::Answered(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    m_sending = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        m_shownId = 0;
        Complain(QStringLiteral("%1 (%2)").arg(reply.error().message(), reply.error().name()));
    } else {
        m_shownId = m_lastId = reply.value();
    }
    if (m_waiting) {
        const Content next = *m_waiting;
        m_waiting.reset();
        Send(next);
    }
}

void NotificationService::OnActionInvoked(uint id, const QString& actionKey) {
    if (id == 0 || id != m_lastId || actionKey != QStringLiteral("default")) return;
    // Chosen, it has done its work; not every service takes it away by itself.
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CloseNotification"));
    close << id;
    m_bus->call(close, QDBus::NoBlock);
    emit clicked();
}

void NotificationService::OnNotificationClosed(uint id, uint) {
    if (id == m_shownId) m_shownId = 0;
}

void NotificationService::Complain(const QString& why) {
    if (m_complained) return;
    m_complained = true;
    std::fprintf(stderr, "luckycode: no desktop notifications: %s\n",
                 why.toLocal8Bit().constData());
}

}  // namespace luckycode
