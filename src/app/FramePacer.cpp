// Holds a window's repaints to one per screen frame.
#include "app/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace luckycode {

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window) {
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, [this] {
        // Qt posts no further request while one is pending, and the one it posted was held:
        // this stands in for it.
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

int FramePacer::FrameMs() const {
    const QScreen* screen = m_window->screen();
    const double hertz = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::lround(1000.0 / hertz)));
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::UpdateRequest) return false;
    const int frameMs = FrameMs();
    if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < frameMs) {
        if (!m_held.isActive()) m_held.start(int(frameMs - m_sinceRepaint.elapsed()));
        return true;
    }
    m_held.stop();
    m_sinceRepaint.start();
    return false;
}

}  // namespace luckycode
