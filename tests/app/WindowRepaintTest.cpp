// Repaints while notice lines arrive: only the notice box paints, at most once a screen frame.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <map>

#include "support/WindowFixture.h"

namespace luckycode {
namespace {

// Paint events of a window's widgets, each widget's region in window coordinates.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* window) : m_window(window) {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            const QPoint offset = widget->mapTo(m_window, QPoint());
            m_painted[widget] += static_cast<QPaintEvent*>(event)->region().translated(offset);
            ++m_count[widget];
        }
        return false;
    }
    std::map<QWidget*, QRegion> m_painted;
    std::map<QWidget*, int> m_count;

private:
    QWidget* m_window;
};

bool Within(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor) return true;
    return false;
}

class WindowRepaintTest : public testing::WindowFixture {};

TEST_F(WindowRepaintTest, NoticeLinesRepaintTheNoticeBoxAloneAtMostOnceAFrame) {
    auto* noticeBox = Control<QWidget>("noticeBox");
    auto* viewport = noticeBox->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);

    PaintLog log(window.get());
    constexpr int kLines = 300;
    QElapsedTimer elapsed;
    elapsed.start();
    // Faster than frames, with events dispatched between lines as a run's waits do.
    for (int i = 0; i < kLines; ++i) {
        window->Controls().AppendNotice("a notice line " + std::to_string(i) + "\r\n");
        QCoreApplication::processEvents();
    }
    const qint64 appendMs = elapsed.elapsed();
    // The last lines may be held to the frame's end: let that paint come, so it counts too.
    const int paintsAtEnd = log.m_count[viewport];
    // No such paint is due when nothing was held: then the wait ends at its bound.
    static_cast<void>(QTest::qWaitFor([&] { return log.m_count[viewport] > paintsAtEnd; }, 100));

    // The page draws on its own schedule, and with it whatever lies over the browser.
    const QRect browser(window->LoginBrowser()->mapTo(window.get(), QPoint()),
                        window->LoginBrowser()->size());
    for (const auto& [widget, region] : log.m_painted) {
        const QRect outside = region.subtracted(browser).boundingRect();
        EXPECT_TRUE(Within(widget, noticeBox) || outside.isEmpty())
            << widget->objectName().toStdString() << " (" << widget->metaObject()->className()
            << ") painted " << outside.width() << "x" << outside.height() << " at " << outside.x()
            << "," << outside.y();
    }
    const double frameMs = 1000.0 / window->screen()->refreshRate();
    EXPECT_GE(log.m_count[viewport], 1);
    EXPECT_LE(log.m_count[viewport], int(appendMs / frameMs) + 2)
        << kLines << " lines in " << appendMs << " ms";
}

}  // namespace
}  // namespace luckycode
