// Holds a window's repaints to one per screen frame.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace luckycode {

// Watches `window` (a top-level widget, which becomes the pacer's parent): a repaint that
// comes less than a screen frame after the last one waits for the frame's end, and the
// changes made meanwhile are painted together. A run appends a notice line every few tenths of
// a millisecond; the screen shows sixty frames a second.
class FramePacer : public QObject {
public:
    explicit FramePacer(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FrameMs() const;

    QWidget* m_window;
    QElapsedTimer m_sinceRepaint;
    QTimer m_held;
};

}  // namespace luckycode
