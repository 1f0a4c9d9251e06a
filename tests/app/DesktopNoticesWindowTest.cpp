// "桌面通知" through the real window against promo-sim, with a real notification daemon (dunst)
// on a private session bus and display: what each run shows while the user is in another
// window, the folding of what comes within the gap, nothing while the window is active, the
// default action raising the window, the switch, and a bus with no notification service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QRegularExpression>

#include "app/DesktopNotices.h"
#include "app/NoticeEdit.h"
#include "support/AutoRetryWindowFixture.h"
#include "support/PrivateDesktop.h"
#include "support/TimingMargin.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using testing::CapturedStandardError;
using testing::Dunst;
using testing::kWindowBound;
using testing::NotifyCall;
using testing::NotifyWatch;
using testing::ShownNotification;

const auto* const kDesktop =
    ::testing::AddGlobalTestEnvironment(new testing::PrivateDesktopEnvironment);

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The real window, "自动重试" off, the user in another program's window, dunst on the bus (unless
// a test says otherwise) and a watch on the bus's notification calls; the gap between two
// notifications shortened, wide enough for what a test does within one.
class DesktopNoticesWindow : public testing::AutoRetryWindowFixture {
protected:
    static constexpr milliseconds kGap = test::Margin(milliseconds(5000));
    // How long a notification may take: the gap, and the bound of the window's steps after it.
    static constexpr int kNotificationBound = int(kGap.count()) + kWindowBound;

    void SetUp() override {
        // The tool's icon and menu entry, as main() gives them.
        QIcon icon;
        const QDir icons(QStringLiteral(LUCKYCODE_ICON_DIR));
        for (const QString& file : icons.entryList({QStringLiteral("*.png")}, QDir::Files))
            icon.addFile(icons.filePath(file));
        ASSERT_FALSE(icon.isNull()) << LUCKYCODE_ICON_DIR;
        QApplication::setWindowIcon(icon);
        QGuiApplication::setDesktopFileName(QStringLiteral("com.example.luckycode"));
        if (withService) dunst.emplace();
        watch.emplace();
        AutoRetryWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        window->Notifications().SetShortestGap(kGap);
    }
    void TearDown() override {
        elsewhere.reset();
        window.reset();
        watch.reset();
        dunst.reset();
    }

    // Another program's window takes the focus: the user has left the tool.
    void LeaveTheWindow() {
        if (!elsewhere) {
            elsewhere = std::make_unique<QWidget>();
            elsewhere->setWindowTitle(QStringLiteral("another program"));
            elsewhere->resize(200, 100);
        }
        elsewhere->show();
        elsewhere->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == elsewhere.get(); },
                                    kWindowBound));
        ASSERT_FALSE(window->isActiveWindow());
    }
    void ComeBackToTheWindow() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); },
                                    kWindowBound));
    }

    // A run of `count` codes from `first` on at pace 0, to its end, started as the user starts it.
    void Run(int first, int count) {
        Text list;
        for (int i = first; i < first + count; ++i) list += (list.empty() ? "" : "\r\n") + Code(i);
        window->Controls().SetCodeListText(list);
        Click("exchangeButton");
    }
    // The last notice line that starts with `start`.
    QString NoticeLine(const QString& start) const {
        const QStringList lines = NoticeLines();
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(start)) return lines[i];
        return {};
    }

    bool withService = true;
    std::optional<Dunst> dunst;
    std::optional<NotifyWatch> watch;
    std::unique_ptr<QWidget> elsewhere;
};

// What every notification of the tool carries beside its text.
void ExpectTheToolsLook(const NotifyCall& call) {
    EXPECT_EQ(call.appName, Utf8("幸运码兑换工具"));
    EXPECT_EQ(call.appIcon, QStringLiteral("luckycode"));
    EXPECT_TRUE(call.hints.contains(QStringLiteral("image-data")))
        << call.hints.join(u',').toStdString();
    EXPECT_TRUE(call.hints.contains(QStringLiteral("desktop-entry")));
    EXPECT_EQ(call.actions.value(0), QStringLiteral("default"));
}

TEST_F(DesktopNoticesWindow, TheSwitchSitsInTheOptionsMenuOnFromTheStart) {
    auto* action = window->findChild<QAction*>("desktopNotificationsAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), Utf8("桌面通知"));
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(window->Notifications().Enabled());
    auto* menu = window->findChild<QMenu*>("optionsMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(action));
    action->trigger();
    EXPECT_FALSE(window->Notifications().Enabled());
    action->trigger();
    EXPECT_TRUE(window->Notifications().Enabled());
}

// Each end gives one notification, shown by the daemon as the tool sent it: the end line of a
// retrying run, the last code of a plain one.
TEST_F(DesktopNoticesWindow, EachEndOfARunGivesOneNotificationWithItsText) {
    SignInAs("tester");
    LeaveTheWindow();
    const struct {
        const char* name;
        bool retrying;
        int first;
        QString body;
    } rows[] = {
        {"plain", false, 0,
         Utf8("兑换结束：最后一个码 %1 已完成（共 3 个）").arg(QString::fromStdString(Code(2)))},
        {"retrying", true, 3, Utf8("兑换结束：成功 3，已拒绝 0，未兑换 0")},
    };
    size_t calls = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window->SetAutoRetry(row.retrying);
        Run(row.first, 3);
        ASSERT_TRUE(watch->WaitForAnswered(++calls, kNotificationBound));
        const NotifyCall& call = watch->Calls().back();
        EXPECT_EQ(call.summary, Utf8("兑换已结束"));
        EXPECT_EQ(call.body, row.body);
        EXPECT_EQ(call.expireMs, -1);
        ExpectTheToolsLook(call);
        const std::vector<ShownNotification> shown = Dunst::CloseAllAndReadHistory();
        ASSERT_EQ(shown.size(), calls);
        EXPECT_EQ(shown.back().appName, Utf8("幸运码兑换工具"));
        EXPECT_EQ(shown.back().summary, Utf8("兑换已结束"));
        EXPECT_EQ(shown.back().body, row.body);
    }
    EXPECT_EQ(watch->Calls().size(), calls);
}

class FoldingWindow : public DesktopNoticesWindow {
protected:
    FoldingWindow() { simOptions.noAnswerOnceCodes = {Code(1)}; }
};

// A retrying run without a session pauses for the sign-in: one notification at once, kept until
// the user comes. Signed in, the run goes on; its second code runs into the time limit and the
// run ends, both within the gap: they fold into one notification when the gap is over, which
// takes the place of the first one on the screen.
TEST_F(FoldingWindow, APauseThenATimeOutAndTheEndFoldIntoOneNotificationInPlaceOfTheFirst) {
    http.SetDefaultTimeLimit(milliseconds(2000));
    SwitchOn();
    LeaveTheWindow();
    // Signed in as soon as the pause was told; the user is still away.
    AtNotice(Utf8("登录已失效"), [this] {
        ASSERT_TRUE(watch->WaitForAnswered(1, kNotificationBound));
        SignInAs("tester");
        LeaveTheWindow();
    });
    Run(0, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;

    ASSERT_TRUE(watch->WaitForAnswered(2, kNotificationBound));
    const std::vector<NotifyCall> calls = watch->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].summary, Utf8("兑换已暂停"));
    EXPECT_EQ(calls[0].body,
              Utf8("登录已失效：请在左侧网页重新登录，登录后自动继续（或再按“兑换抽奖机会”）"));
    EXPECT_EQ(calls[0].expireMs, 0) << "a pause stays until the user comes";
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[1].summary, Utf8("兑换已结束"));
    EXPECT_EQ(calls[1].body, Utf8("%1 无应答：超时 2 秒\n兑换结束：成功 3，已拒绝 0，未兑换 0")
                                 .arg(QString::fromStdString(Code(1))));
    EXPECT_EQ(calls[1].replacesId, *calls[0].id);
    // The bus's own clock; the gap runs from the moment the first was sent.
    EXPECT_GE(calls[1].time - calls[0].time, kGap.count() / 1000.0 - 0.05);
    for (const NotifyCall& call : calls) ExpectTheToolsLook(call);

    EXPECT_EQ(Dunst::Displayed(), 1);
    const std::vector<ShownNotification> shown = Dunst::CloseAllAndReadHistory();
    ASSERT_EQ(shown.size(), 1u) << "replaced in place, not stacked";
    EXPECT_EQ(shown[0].summary, calls[1].summary);
    EXPECT_EQ(shown[0].body, calls[1].body);
    EXPECT_EQ(shown[0].id, *calls[0].id);
}

class LongWaitWindow : public DesktopNoticesWindow {
protected:
    LongWaitWindow() {
        simOptions.tooFrequentEvery = 2;
        simOptions.retryAfterSeconds = 120;
    }
};

// A back-off of two minutes gives one notification as it begins, in the words of its notice
// line, which says when it ends; the run stopped during it ends with a notification after the
// gap.
TEST_F(LongWaitWindow, ALongTooFrequentWaitGivesOneNotificationThatSaysWhenItEnds) {
    SignInAs("tester");
    SwitchOn();
    LeaveTheWindow();
    AtNotice(Utf8("操作频繁："), [this] {
        ASSERT_TRUE(watch->WaitForAnswered(1, kNotificationBound));
        window->RequestStop();
    });
    Run(0, 3);
    ASSERT_TRUE(watch->WaitForAnswered(2, kNotificationBound));
    const std::vector<NotifyCall> calls = watch->Calls();
    ASSERT_EQ(calls.size(), 2u);
    const QString waitLine = NoticeLine(Utf8("操作频繁："));
    const QRegularExpressionMatch length =
        QRegularExpression(Utf8("^操作频繁：\\d\\d:\\d\\d:\\d\\d 重试 %1（等待 (\\d+) 秒）$")
                               .arg(QString::fromStdString(Code(1))))
            .match(waitLine);
    ASSERT_TRUE(length.hasMatch()) << waitLine.toStdString();
    EXPECT_GE(length.captured(1).toInt(), 120);
    EXPECT_EQ(calls[0].summary, Utf8("兑换等待中"));
    EXPECT_EQ(calls[0].body, waitLine);
    EXPECT_EQ(calls[1].summary, Utf8("兑换已结束"));
    EXPECT_EQ(calls[1].body, Utf8("已停止：成功 1，已拒绝 0，未兑换 2"));
}

class ShortWaitWindow : public DesktopNoticesWindow {
protected:
    ShortWaitWindow() {
        simOptions.tooFrequentEvery = 2;
        simOptions.retryAfterSeconds = 1;
    }
};

// A back-off of a second is over before anyone comes back: the end is the one notification.
TEST_F(ShortWaitWindow, AShortTooFrequentWaitGivesNone) {
    SignInAs("tester");
    SwitchOn();
    LeaveTheWindow();
    Run(0, 3);
    EXPECT_FALSE(NoticeLine(Utf8("操作频繁：")).isEmpty()) << "the run waited";
    ASSERT_TRUE(watch->WaitForAnswered(1, kNotificationBound));
    ASSERT_EQ(watch->Calls().size(), 1u);
    EXPECT_EQ(watch->Calls()[0].body, Utf8("兑换结束：成功 3，已拒绝 0，未兑换 0"));
}

// While the user is at the window, a pause for the sign-in and the end give nothing; nor does a
// manual draw while they are away, nor a run with "桌面通知" off. In each case the first
// notification on the bus is the one of the run after it, made with the user away and the
// switch on.
TEST_F(DesktopNoticesWindow, NothingComesWhileTheWindowIsActiveForAManualDrawOrWithTheSwitchOff) {
    SwitchOn();
    AtNotice(Utf8("登录已失效"), [this] { SignInAs("tester"); });
    ComeBackToTheWindow();
    Run(0, 2);
    ASSERT_FALSE(NoticeLine(Utf8("登录已失效")).isEmpty()) << "the run paused for the sign-in";
    ASSERT_FALSE(NoticeLine(Utf8("兑换结束")).isEmpty());

    LeaveTheWindow();
    Control<QLineEdit>("drawCountBox")->setText("1");
    const size_t entries = window->Record().Entries().size();
    Click("manualDrawButton");
    ASSERT_EQ(window->Record().Entries().size(), entries + 1) << "the draw was made";

    window->findChild<QAction*>("desktopNotificationsAction")->trigger();
    Run(2, 1);
    window->findChild<QAction*>("desktopNotificationsAction")->trigger();

    Run(3, 1);
    ASSERT_TRUE(watch->WaitForAnswered(1, kNotificationBound));
    ASSERT_EQ(watch->Calls().size(), 1u);
    EXPECT_EQ(watch->Calls()[0].body, Utf8("兑换结束：成功 1，已拒绝 0，未兑换 0"));
    EXPECT_EQ(Dunst::CloseAllAndReadHistory().size(), 1u);
}

// Choosing the notification (its default action, through the daemon) raises and activates the
// window, and the daemon takes the notification away.
TEST_F(DesktopNoticesWindow, ChoosingTheNotificationBringsTheWindowBack) {
    SignInAs("tester");
    LeaveTheWindow();
    Run(0, 1);
    ASSERT_TRUE(watch->WaitForAnswered(1, kNotificationBound));
    ASSERT_EQ(Dunst::Displayed(), 1);
    Dunst::ChooseDefaultAction();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); },
                                kWindowBound));
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_TRUE(QTest::qWaitFor([] { return Dunst::Displayed() == 0; }, kWindowBound));
}

class NoServiceWindow : public DesktopNoticesWindow {
protected:
    NoServiceWindow() {
        withService = false;
        simOptions.noAnswerOnceCodes = {Code(1)};
    }
};

// With nothing on the bus to show notifications, the runs go on as they would: the pause, the
// sign-in, the time-out, the end line, every code redeemed; one line on standard error says why
// there are no notifications, however many the runs asked for.
TEST_F(NoServiceWindow, WithoutANotificationServiceTheRunsGoOnUntouched) {
    CapturedStandardError standardError;
    http.SetDefaultTimeLimit(milliseconds(2000));
    SwitchOn();
    LeaveTheWindow();
    AtNotice(Utf8("登录已失效"), [this] {
        SignInAs("tester");
        LeaveTheWindow();
    });
    Run(0, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Outcomes()[Code(i)], "兑换成功") << i;
    EXPECT_EQ(NoticeLine(Utf8("兑换结束")), Utf8("兑换结束：成功 3，已拒绝 0，未兑换 0"));
    EXPECT_EQ(NoticeLine(Utf8("无应答")), Utf8("无应答：超时 2 秒"));
    Run(3, 2);
    EXPECT_EQ(NoticeLine(Utf8("兑换结束")), Utf8("兑换结束：成功 2，已拒绝 0，未兑换 0"));
    // The pause went out at once, the rest after the gap.
    ASSERT_TRUE(watch->WaitForAnswered(2, kNotificationBound));
    const QStringList said =
        standardError.Lines().filter(QStringLiteral("luckycode: no desktop notifications"));
    ASSERT_EQ(said.size(), 1) << standardError.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")))
        << said[0].toStdString();
}

}  // namespace
}  // namespace luckycode
