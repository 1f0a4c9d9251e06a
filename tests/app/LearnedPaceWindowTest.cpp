// "自动调速" through the real window against promo-sim: the switch, a run that learns the
// service's interval and redeems every code once, and a stop that ends its waits at once.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <map>

#include "support/AutoRetryWindowFixture.h"
#include "support/TimingMargin.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;

class LearnedPaceWindow : public testing::AutoRetryWindowFixture {
protected:
    LearnedPaceWindow() {
        for (int i = 0; i < 40; ++i)
            m_codes.push_back(QStringLiteral("LP%1").arg(i, 4, 10, QChar(u'0')).toStdString());
        simOptions.validCodes = m_codes;
        simOptions.minIntervalMs = 150;
    }

    QAction* LearnPace() { return window->findChild<QAction*>("learnPaceAction"); }

    Text List(size_t count) const {
        Text list;
        for (size_t i = 0; i < count; ++i) list += (list.empty() ? "" : "\r\n") + m_codes[i];
        return list;
    }

    // The paces the notice lines said, in order.
    std::vector<int> PaceLines() const {
        static const QRegularExpression line(QStringLiteral("^调速：每 (\\d+) 毫秒一个$"));
        std::vector<int> paces;
        for (const QString& text : NoticeLines())
            if (const auto match = line.match(text); match.hasMatch())
                paces.push_back(match.captured(1).toInt());
        return paces;
    }

    std::vector<std::string> m_codes;
};

TEST_F(LearnedPaceWindow, SwitchGoesWithAutoRetryAndTheTitleShowsIt) {
    window->SetCaption("caption");
    QAction* action = LearnPace();
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(action->isEnabled()) << "nothing to learn without 自动重试";
    SwitchOn();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    EXPECT_TRUE(window->Retry().learnPace);
    EXPECT_EQ(window->windowTitle(), "caption [自动重试] [自动调速]");
    window->findChild<QAction*>("autoRetryAction")->trigger();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(window->windowTitle(), "caption");
}

TEST_F(LearnedPaceWindow, LearnsTheServicesIntervalAndRedeemsEveryCodeOnce) {
    SessionInStore();
    SwitchOn();
    LearnPace()->trigger();
    Control<QLineEdit>("speedBox")->setText("400");
    window->Controls().SetCodeListText(List(m_codes.size()));
    QString pacedTitle;
    WatchTitle([&](const QString& title) {
        if (pacedTitle.isEmpty() && title.contains(QStringLiteral("毫秒一个"))) pacedTitle = title;
    });
    Click("exchangeButton");

    // The service's own count: every code once.
    std::map<std::string, int> redeemed;
    for (const promosim::Redemption& redemption : sim.Redemptions()) ++redeemed[redemption.code];
    ASSERT_EQ(redeemed.size(), m_codes.size());
    for (const auto& [code, times] : redeemed) EXPECT_EQ(times, 1) << code;
    const auto outcomes = Outcomes();
    for (const std::string& code : m_codes) EXPECT_EQ(outcomes.at(code), "兑换成功") << code;

    // It went faster than the user's 400 ms, to about the service's 150, seldom refused.
    const std::vector<int> paces = PaceLines();
    ASSERT_FALSE(paces.empty());
    EXPECT_LT(paces.back(), 400);
    EXPECT_GE(paces.back(), 150);
    const auto log = Exchanges();
    EXPECT_LE(log.size(), m_codes.size() + 3);
    // Never two requests closer than the shortest pace, as the service saw them.
    for (size_t i = 1; i < log.size(); ++i) EXPECT_GE(log[i].timeMs - log[i - 1].timeMs, 99) << i;
    EXPECT_TRUE(pacedTitle.contains(QRegularExpression(QStringLiteral("每 \\d+ 毫秒一个"))))
        << pacedTitle.toStdString();
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("毫秒一个")));
}

TEST_F(LearnedPaceWindow, StopEndsTheLearnedPacesWaitAtOnce) {
    SessionInStore();
    SwitchOn();
    LearnPace()->trigger();
    Control<QLineEdit>("speedBox")->setText("20000");
    window->Controls().SetCodeListText(List(3));
    QDateTime pressed;
    // Pressed once the first request is in: the run then waits 20 s for the next.
    auto* press = new QTimer(window.get());
    QObject::connect(press, &QTimer::timeout, window.get(), [&] {
        if (pressed.isValid() || Exchanges().empty()) return;
        pressed = QDateTime::currentDateTime();
        Click("stopButton");
    });
    press->start(50);
    Click("exchangeButton");
    const QDateTime ended = QDateTime::currentDateTime();

    ASSERT_TRUE(pressed.isValid());
    EXPECT_LT(pressed.msecsTo(ended), test::Margin(milliseconds(100)).count());
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{m_codes[0]}));
}

class RefusingLearnedPaceWindow : public LearnedPaceWindow {
protected:
    RefusingLearnedPaceWindow() { simOptions.tooFrequentEvery = 2; }
};

TEST_F(RefusingLearnedPaceWindow, StopEndsTheWaitAfterATooFrequentAnswerAtOnce) {
    SessionInStore();
    SwitchOn();
    LearnPace()->trigger();
    Control<QLineEdit>("speedBox")->setText("1500");
    window->Controls().SetCodeListText(List(3));
    QDateTime pressed;
    // The second request is refused; its code waits for the learned pace to go again.
    WatchTitle([&](const QString& title) {
        if (pressed.isValid() || !title.contains(QStringLiteral("继续（还有"))) return;
        pressed = QDateTime::currentDateTime();
        Click("stopButton");
    });
    Click("exchangeButton");
    const QDateTime ended = QDateTime::currentDateTime();

    ASSERT_TRUE(pressed.isValid());
    EXPECT_LT(pressed.msecsTo(ended), test::Margin(milliseconds(100)).count());
    EXPECT_EQ(SentCodes(), (std::vector<std::string>{m_codes[0], m_codes[1]}));
    EXPECT_EQ(Outcomes().at(m_codes[1]), "操作频繁");
}

}  // namespace
}  // namespace luckycode
