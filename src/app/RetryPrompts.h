// What a run with "自动重试" asks and shows beside the notice box: the questions it waits on and
// the countdown to its next request.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "redeem/AutoRetry.h"

class QMessageBox;
class QTimer;
class QWidget;

namespace luckycode {

// Fills in the question and countdown hooks of `retry` for `window`; both must outlive it.
// `countdownChanged` runs whenever the countdown starts, ticks or ends.
class RetryPrompts : public QObject {
public:
    RetryPrompts(QWidget& window, AutoRetry& retry, std::function<void()> countdownChanged);

    // When a waiting run goes on, as the clock shows it; none while no run waits.
    const std::optional<QDateTime>& ResumeClock() const { return m_resumeClock; }
    // No further question or countdown once the window is closing.
    void WindowClosed() { m_open = false; }
    // Brings the open question to the front; false when none is open.
    bool RaiseQuestion();

private:
    // A question that is not modal in a loop of its own: the run waits for the answer with
    // events flowing. The answer goes into the run's keepGoing.
    void Ask(const char* objectName, const QString& text, const QString& goOnText,
             bool stopIsDefault);

    QWidget& m_window;
    AutoRetry& m_retry;
    std::function<void()> m_countdownChanged;
    bool m_open = true;
    std::optional<QDateTime> m_resumeClock;
    QTimer* m_countdownTimer = nullptr;
    QPointer<QMessageBox> m_question;
};

}  // namespace luckycode
