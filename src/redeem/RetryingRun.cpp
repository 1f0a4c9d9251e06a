// The redemption run with "自动重试" on: no code is counted done while it may still redeem.
#include "redeem/RetryingRun.h"

#include <QDateTime>
#include <QString>
#include <algorithm>

#include "core/WindowControls.h"
#include "draw/Draw.h"
#include "http/CookieStore.h"
#include "http/HeaderLines.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "redeem/CodeListCheck.h"
#include "redeem/RunRedemption.h"
#include "text/CodeListText.h"
#include "text/CodePages.h"
#include "text/TextToInt.h"

namespace luckycode {

namespace {

using std::chrono::milliseconds;

// How often a wait for the sign-in looks at the cookies even when nothing woke it.
constexpr milliseconds kSignInRecheck{2000};

Text Gbk(const QString& text) {
    return QStringToGbk(text);
}

enum class WaitResult { Due, GoOn, Condition, Stopped };

// Waits until `until` (for ever when not given) or until `condition` holds, ending at once on
// a stop, the window closing or a press of the exchange button.
WaitResult WaitFor(ToolContext& context, AutoRetry& retry,
                   std::optional<WaitClock::time_point> until,
                   const std::function<bool()>& condition) {
    retry.goOnRequested = false;
    const auto stopped = [&] { return context.stopRequested || !context.controls.IsOpen(); };
    const auto met = [&] { return condition && condition(); };
    for (;;) {
        retry.cookiesChanged = false;
        const WaitEnd end = retry.wait(
            [&] { return stopped() || retry.goOnRequested || met() || retry.cookiesChanged; },
            until, retry.waker);
        if (end == WaitEnd::Quitting || stopped()) return WaitResult::Stopped;
        if (retry.goOnRequested) {
            retry.goOnRequested = false;
            return WaitResult::GoOn;
        }
        if (met()) return WaitResult::Condition;
        if (end == WaitEnd::TimedOut) return WaitResult::Due;
        // A cookie came that is not what this wait is for: wait on.
    }
}

// The session cookie the next redemption request would carry.
Text SessionCookie(ToolContext& context) {
    return GetUrlCookie(
        context.http.Cookies(),
        ServiceUrlFor(context.http.KnownHttpsHosts(), context.controls.BrowserAddress(),
                      RedemptionUrl(context.hosts, {}, {})),
        "skey");
}

// Asks the user whether to go on; false when the run is to end.
bool AskToGoOn(ToolContext& context, AutoRetry& retry, int inARow) {
    context.controls.AppendNotice(
        Gbk(QStringLiteral("连续 %1 次操作频繁，兑换已暂停：请选择继续或停止").arg(inARow)) +
        "\r\n");
    retry.keepGoing.reset();
    if (retry.askToGoOn) retry.askToGoOn(inARow);
    const WaitResult waited =
        WaitFor(context, retry, std::nullopt, [&] { return retry.keepGoing.has_value(); });
    if (retry.closeQuestion) retry.closeQuestion();
    if (waited == WaitResult::Stopped) return false;
    if (waited == WaitResult::Condition && !*retry.keepGoing) {
        // As the stop button: an outer run ends too.
        context.stopRequested = true;
        return false;
    }
    return true;
}

// Pauses until a new session cookie arrives or the user presses the exchange button; false
// when the run is to end.
bool WaitForSignIn(ToolContext& context, AutoRetry& retry) {
    const Text before = SessionCookie(context);
    context.controls.AppendNotice(
        Gbk(QStringLiteral("登录已失效：请在左侧网页重新登录，登录后自动继续"
                           "（或再按“兑换抽奖机会”）")) +
        "\r\n");
    if (retry.showSignIn) retry.showSignIn();
    const auto signedIn = [&] {
        const Text now = SessionCookie(context);
        return !now.empty() && now != before;
    };
    for (;;) {
        const WaitResult waited = WaitFor(context, retry, retry.now() + kSignInRecheck, signedIn);
        if (waited == WaitResult::Stopped) return false;
        if (waited == WaitResult::Due) continue;
        const QString line = waited == WaitResult::Condition
                                 ? QStringLiteral("已重新登录，继续兑换")
                                 : QStringLiteral("继续兑换");
        context.controls.AppendNotice(Gbk(line) + "\r\n");
        return true;
    }
}

// The back-off wait before a code is sent again; false when the run is to end.
bool WaitToRetry(ToolContext& context, AutoRetry& retry, milliseconds wait) {
    const WaitClock::time_point at = retry.now() + wait;
    if (retry.showResumeTime) retry.showResumeTime(at);
    const WaitResult waited = WaitFor(context, retry, at, nullptr);
    if (retry.showResumeTime) retry.showResumeTime(std::nullopt);
    if (waited == WaitResult::Stopped) return false;
    // Pressed early: the user wants it now, but no faster than the pace.
    if (waited == WaitResult::GoOn) DelayWithEvents(TextToInt(context.controls.SpeedText()));
    return true;
}

// Leaves the window as it was before the run, however the run ends.
class ActiveRun {
public:
    explicit ActiveRun(AutoRetry& retry) : m_retry(retry) { ++m_retry.activeRuns; }
    ~ActiveRun() {
        --m_retry.activeRuns;
        if (m_retry.showResumeTime) m_retry.showResumeTime(std::nullopt);
        if (m_retry.closeQuestion) m_retry.closeQuestion();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    AutoRetry& m_retry;
};

}  // namespace

void RunRedemptionWithRetry(ToolContext& context, AutoRetry& retry) {
    WindowControls& controls = context.controls;
    controls.SetCodeListText(RemoveSpaces(controls.CodeListText()));
    const CheckedCodeList checked = CheckCodeList(SplitText(controls.CodeListText(), "\r\n"));
    context.stopRequested = false;
    const ActiveRun active(retry);
    if (const Text notice = DroppedLinesNotice(checked); !notice.empty())
        controls.AppendNotice(notice);

    // Counted across codes: it is the service's state, not the code's.
    int tooFrequentInARow = 0;
    for (const Text& code : checked.codes) {
        bool triedAgain = false;
        milliseconds backOff{-1};  // below 0: no back-off, the pace alone
        for (;;) {
            if (context.stopRequested) return;
            // Read anew for every request; a retry never goes out sooner than the pace.
            const int pace = TextToInt(controls.SpeedText());
            if (backOff.count() >= 0) {
                if (!WaitToRetry(context, retry, std::max(backOff, milliseconds(pace)))) return;
                backOff = milliseconds(-1);
            } else {
                DelayWithEvents(pace);
            }
            if (!controls.IsOpen()) return;

            const SentCode sent = RedeemCode(context, code);
            const CodeOutcome outcome = sent.outcome.outcome;
            if (outcome != CodeOutcome::TooFrequent) tooFrequentInARow = 0;
            if (outcome == CodeOutcome::TooFrequent) {
                ++tooFrequentInARow;
                if (tooFrequentInARow % retry.timing.answersBeforeAsking == 0 &&
                    !AskToGoOn(context, retry, tooFrequentInARow))
                    return;
                backOff = TooFrequentWait(
                    retry.timing, tooFrequentInARow,
                    RetryAfterOf(sent.headers, std::chrono::system_clock::now()), retry.random());
                const milliseconds wait = std::max(backOff, milliseconds(pace));
                const QString at =
                    QDateTime::currentDateTime().addMSecs(wait.count()).toString("HH:mm:ss");
                controls.AppendNotice(Gbk(QStringLiteral("操作频繁：%1 重试 %2（等待 %3 秒）")
                                              .arg(at, GbkToQString(code))
                                              .arg((wait.count() + 999) / 1000)) +
                                      "\r\n");
                continue;
            }
            if (outcome == CodeOutcome::SignedOut) {
                if (!WaitForSignIn(context, retry)) return;
                continue;
            }
            if (outcome == CodeOutcome::NoAnswer && !triedAgain) {
                triedAgain = true;
                controls.AppendNotice(
                    OutcomeText(sent.outcome) +
                    Gbk(QStringLiteral("：稍后再试一次 %1").arg(GbkToQString(code))) + "\r\n");
                continue;
            }
            // Done with this code: redeemed, refused, or no answer twice.
            if (controls.DrawWhileRedeemingChecked()) DrawOnce(context, sent.entry);
            break;
        }
    }
}

}  // namespace luckycode
