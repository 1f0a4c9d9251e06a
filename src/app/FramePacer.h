// Holds a widget's repaints to one per screen frame while it changes faster than that.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

namespace luckycode {

// Paces `widget` (which becomes the pacer's parent): call BeforeChange before each change of
// it. The first change of a frame repaints as usual; the changes that follow within the same
// screen frame repaint nothing until the frame's end, and then the widget repaints once with all
// of them. A run appends a notice line every few tenths of a millisecond; the screen shows sixty
// frames a second. Only public widget API: updates of the widget are switched off for the rest
// of the frame and back on at its end, which repaints it.
class FramePacer : public QObject {
public:
    explicit FramePacer(QWidget* widget);

    void BeforeChange();

private:
    int FrameMs() const;
    void FrameEnded();

    QWidget* m_widget;
    QElapsedTimer m_sinceShown;
    QTimer m_held;
};

}  // namespace luckycode
