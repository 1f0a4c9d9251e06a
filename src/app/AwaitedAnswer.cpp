// What a request on its way waits for, in the title once it takes longer than a moment.
#include "app/AwaitedAnswer.h"

#include <QTimer>
#include <utility>

namespace luckycode {

AwaitedAnswer::AwaitedAnswer(QObject* parent, std::function<void()> changed)
    : QObject(parent), m_changed(std::move(changed)) {
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] { m_changed(); });
}

void AwaitedAnswer::Show(const QString& awaited) {
    const bool wasShown = !TitleText().isEmpty();
    m_awaited = awaited;
    if (awaited.isEmpty()) {
        m_tick->stop();
        if (wasShown) m_changed();
        return;
    }
    m_since.start();
    m_tick->start();
    if (wasShown) m_changed();
}

QString AwaitedAnswer::TitleText() const {
    if (m_awaited.isEmpty() || !m_since.isValid() || m_since.elapsed() < kShownAfterMs) return {};
    return QStringLiteral("%1，%2 秒").arg(m_awaited).arg(m_since.elapsed() / 1000);
}

}  // namespace luckycode
