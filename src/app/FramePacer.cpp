// Holds a widget's repaints to one per screen frame while it changes faster than that.
#include "app/FramePacer.h"

#include <QScreen>
#include <QWidget>
#include <cmath>

namespace luckycode {

FramePacer::FramePacer(QWidget* widget) : QObject(widget), m_widget(widget) {
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, &FramePacer::FrameEnded);
}

int FramePacer::FrameMs() const {
    const QScreen* screen = m_widget->screen();
    const double hertz = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60.0;
    return std::max(1, int(std::lround(1000.0 / hertz)));
}

void FramePacer::BeforeChange() {
    if (m_held.isActive()) return;
    const int frameMs = FrameMs();
    if (m_sinceShown.isValid() && m_sinceShown.elapsed() < frameMs) {
        m_widget->setUpdatesEnabled(false);
        m_held.start(int(frameMs - m_sinceShown.elapsed()));
        return;
    }
    m_sinceShown.start();
}

void FramePacer::FrameEnded() {
    // Turning updates back on repaints the whole widget once, with every change held.
    m_widget->setUpdatesEnabled(true);
    m_sinceShown.start();
}

}  // namespace luckycode
