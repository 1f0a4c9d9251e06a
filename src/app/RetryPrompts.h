// What a run with "自动重试" asks and shows beside the notice box: the questions it waits on and
// the countdown to its next request.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "redeem/RunPrompts.h"
#include "redeem/RunSignals.h"

class QMessageBox;
class QTimer;
class QWidget;

namespace luckycode {

// The questions and the countdown for `window`; answers go to `fromWindow`. Both must outlive
// it. `countdownChanged` runs whenever the countdown starts, ticks or ends; `showSignIn` brings
// the sign-in to the front.
class RetryPrompts : public QObject, public RunPrompts {
public:
    RetryPrompts(QWidget& window, RunSignals& fromWindow, std::function<void()> countdownChanged,
                 std::function<void()> showSignIn);

    void ShowResumeTime(std::optional<WaitClock::time_point> at) override;
    void ShowSignIn() override;
    void AskToGoOn(int inARow) override;
    void AskAboutAccount(const RunWait& wait) override;
    void CloseQuestion() override;

    // When a waiting run goes on, as the clock shows it; none while no run waits.
    const std::optional<QDateTime>& ResumeClock() const { return m_resumeClock; }
    // No further question or countdown once the window is closing.
    void WindowClosed() { m_open = false; }
    // Brings the open question to the front; false when none is open.
    bool RaiseQuestion();

private:
    // A question that is not modal in a loop of its own: the run waits for the answer with
    // events flowing. The answer goes to the run's signals.
    void Ask(const char* objectName, const QString& text, const QString& goOnText,
             bool stopIsDefault);

    QWidget& m_window;
    RunSignals& m_fromWindow;
    std::function<void()> m_countdownChanged;
    std::function<void()> m_showSignIn;
    bool m_open = true;
    std::optional<QDateTime> m_resumeClock;
    QTimer* m_countdownTimer = nullptr;
    QPointer<QMessageBox> m_question;
};

}  // namespace luckycode
