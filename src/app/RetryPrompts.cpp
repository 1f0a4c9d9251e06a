// The questions and the countdown of a run with "自动重试".
#include "app/RetryPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "text/CodePages.h"

namespace luckycode {

RetryPrompts::RetryPrompts(QWidget& window, RunSignals& fromWindow,
                           std::function<void()> countdownChanged, std::function<void()> showSignIn)
    : QObject(&window),
      m_window(window),
      m_fromWindow(fromWindow),
      m_countdownChanged(std::move(countdownChanged)),
      m_showSignIn(std::move(showSignIn)) {
    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, [this] { m_countdownChanged(); });
}

void RetryPrompts::ShowResumeTime(std::optional<WaitClock::time_point> at) {
    if (!m_open) return;
    if (at) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*at - WaitClock::now());
        m_resumeClock = QDateTime::currentDateTime().addMSecs(std::max<qint64>(0, left.count()));
        m_countdownTimer->start();
    } else {
        m_resumeClock.reset();
        m_countdownTimer->stop();
    }
    m_countdownChanged();
}

void RetryPrompts::ShowSignIn() {
    if (m_open) m_showSignIn();
}

void RetryPrompts::AskToGoOn(int inARow) {
    Ask("tooFrequentQuestion",
        QStringLiteral("服务连续 %1 次回答“操作频繁”。继续等待并重试，还是停止兑换？").arg(inARow),
        QStringLiteral("继续"), false);
}

void RetryPrompts::AskAboutAccount(const RunWait& wait) {
    const QString previous = GbkToQString(wait.previousAccount);
    const QString account = GbkToQString(wait.account);
    const QString text = wait.forDraw ? QStringLiteral(
                                            "兑换 %1 的是帐号 %2，现在登录的是帐号 %3。\n"
                                            "这次抽奖和其余 %4 个码都改用帐号 %3 吗？"
                                            "（帐号 %2 的抽奖机会会留在那个帐号里）")
                                            .arg(GbkToQString(wait.code), previous, account)
                                            .arg(wait.codesLeft)
                                      : QStringLiteral(
                                            "兑换到一半时登录的帐号变了：之前是 %1，现在是 %2。\n"
                                            "其余 %3 个码要兑换到帐号 %2 吗？")
                                            .arg(previous, account)
                                            .arg(wait.codesLeft);
    // Stopping is the safe answer to a question about someone else's account.
    Ask("newAccountQuestion", text,
        (wait.forDraw ? QStringLiteral("改用 %1") : QStringLiteral("兑换到 %1")).arg(account),
        true);
}

void RetryPrompts::CloseQuestion() {
    if (!m_question) return;
    // The run has its answer, or needs none: the closing is not one.
    m_question->disconnect(this);
    m_question->close();
}

bool RetryPrompts::RaiseQuestion() {
    if (!m_question || !m_question->isVisible()) return false;
    m_question->raise();
    m_question->activateWindow();
    return true;
}

void RetryPrompts::Ask(const char* objectName, const QString& text, const QString& goOnText,
                       bool stopIsDefault) {
    if (!m_open) return;
    if (m_question) m_question->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("自动重试"), text,
                                QMessageBox::NoButton, &m_window);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* goOn = box->addButton(goOnText, QMessageBox::AcceptRole);
    goOn->setObjectName(QStringLiteral("goOnButton"));
    QPushButton* stop = box->addButton(QStringLiteral("停止兑换"), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("stopRunButton"));
    box->setDefaultButton(stopIsDefault ? stop : goOn);
    box->setEscapeButton(stop);
    // However the box goes (a button, Escape, its close button, the window manager), it has
    // answered: only the go-on button goes on.
    connect(box, &QDialog::finished, this,
            [this, box, goOn] { m_fromWindow.Answer(box->clickedButton() == goOn); });
    m_question = box;
    box->open();
    QApplication::alert(&m_window);
}

}  // namespace luckycode
