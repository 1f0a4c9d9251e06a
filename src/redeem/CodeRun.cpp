// One redemption run: the loop over the listed codes.
#include "redeem/CodeRun.h"

#include <algorithm>

#include "core/WindowControls.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "redeem/CodeListCheck.h"
#include "redeem/RunRedemption.h"
#include "text/CodeListText.h"
#include "text/DelimitedText.h"

namespace luckycode {

namespace {

using std::chrono::milliseconds;

// How often a wait for the sign-in looks at the cookies even when nothing woke it.
constexpr milliseconds kSignInRecheck{2000};

// The session cookie the next redemption request would carry.
Text SessionCookie(ToolContext& context) {
    return GetUrlCookie(context.http.Cookies(), RedemptionHostUrl(context), "skey");
}

// A draw answered "not signed in", told by the redemption's own table.
bool DrawSaysSignedOut(const DrawResult& draw) {
    // A prize or the no-chances line is an answer of a session that was there.
    if (!draw.answered || !draw.line.empty()) return false;
    return MatchOutcome(AnswerRet(draw.answerHead), RedemptionMessage(draw.answerHead)) ==
           CodeOutcome::SignedOut;
}

// Leaves the window as it was before the run, however the run ends.
class ActiveRun {
public:
    explicit ActiveRun(AutoRetry* retry) : m_retry(retry) {
        if (m_retry) ++m_retry->activeRuns;
    }
    ~ActiveRun() {
        if (!m_retry) return;
        --m_retry->activeRuns;
        if (m_retry->showResumeTime) m_retry->showResumeTime(std::nullopt);
        if (m_retry->closeQuestion) m_retry->closeQuestion();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    AutoRetry* m_retry;
};

}  // namespace

CodeRun::CodeRun(ToolContext& context, RunObserver& observer, RunPolicy& policy, AutoRetry* retry)
    : m_context(context), m_observer(observer), m_policy(policy), m_retry(retry) {}

std::vector<Text> CodeRun::TakeList(int& repeated, int& empty) {
    WindowControls& controls = m_context.controls;
    controls.SetCodeListText(RemoveSpaces(controls.CodeListText()));
    // The run keeps its own copy: clearing or editing the box meanwhile does not change it.
    std::vector<Text> items = SplitText(controls.CodeListText(), "\r\n");
    repeated = empty = 0;
    // The plain run sends every line as it is, empty and repeated ones too.
    if (!m_retry) return items;
    CheckedCodeList checked = CheckCodeList(items);
    repeated = checked.repeated;
    empty = checked.empty;
    return std::move(checked.codes);
}

void CodeRun::Run() {
    int repeated = 0;
    int empty = 0;
    m_codes = TakeList(repeated, empty);
    m_outcomes.assign(m_codes.size(), std::nullopt);
    m_context.stopRequested = false;
    m_started = WaitClock::now();
    const ActiveRun active(m_retry);
    m_observer.RunStarted(m_codes, repeated, empty);
    Progress();

    for (size_t i = 0; i < m_codes.size(); ++i) {
        if (!Redeem(i)) break;
        ++m_done;
        Progress();
    }
    m_observer.RunEnded(Summary());
}

bool CodeRun::Stopped() const {
    return m_context.stopRequested || !m_context.controls.IsOpen();
}

bool CodeRun::Redeem(size_t index) {
    WindowControls& controls = m_context.controls;
    const Text& code = m_codes[index];
    m_policy.StartCode();
    std::optional<milliseconds> sendAgainAfter;
    Text account;  // the one the code's latest request went to
    for (;;) {
        if (m_context.stopRequested) return false;
        // Read anew for every request; nothing goes out sooner than the pace.
        const milliseconds pace = RunPace(controls);
        if (sendAgainAfter) {
            if (!WaitToSendAgain(code, std::max(*sendAgainAfter, pace))) return false;
            sendAgainAfter.reset();
        } else {
            DelayWithEvents(int(pace.count()));
        }
        // Closing the window ends the run here rather than spending one more code unseen.
        if (!controls.IsOpen()) return false;
        if (!SameAccountOrAllowed(index)) return false;

        const CodeResult result = RedeemCode(m_context, index, code, m_unanswered.count(code) != 0);
        if (m_account.empty()) m_account = result.account;
        account = result.account;
        if (result.answer.outcome == CodeOutcome::NoAnswer) m_unanswered.insert(code);
        m_outcomes[index] = result.answer.outcome;
        m_observer.CodeAnswered(result);

        const NextStep next = m_retry ? m_policy.AfterAnswer(result) : NextStep{};
        switch (next.kind) {
            case NextStep::NextCode:
                break;
            case NextStep::SendAgainAt:
                // Every so many in a row the user decides (0: never asked).
                if (m_retry->timing.answersBeforeAsking > 0 &&
                    next.tooFrequentInARow % m_retry->timing.answersBeforeAsking == 0 &&
                    !AskToGoOn(next.tooFrequentInARow))
                    return false;
                sendAgainAfter = next.wait;
                continue;
            case NextStep::WaitForSignIn:
                if (!WaitForSignIn(code)) return false;
                continue;
            case NextStep::TryOnceMore: {
                RunWait wait;
                wait.kind = WaitKind::TryOnceMore;
                wait.code = code;
                wait.length = RunPace(controls);
                m_observer.WaitStarted(wait);
                continue;
            }
            case NextStep::EndRun:
                m_limitReached = true;
                return false;
        }
        break;
    }
    if (controls.DrawWhileRedeemingChecked()) return Draw(index, account);
    return true;
}

// `account`: the one the code's own request went to, the session the draw goes out with.
bool CodeRun::Draw(size_t index, Text account) {
    for (;;) {
        const std::optional<DrawResult> draw = SendDraw(m_context);
        if (!draw) return false;
        RunDrawResult result;
        result.index = index;
        result.draw = *draw;
        result.signedOut = DrawSaysSignedOut(*draw);
        result.account = account;
        result.time = RunClock::now();
        m_observer.DrawAnswered(result);
        // The chance belongs to the account: it is drawn once the user has signed in again.
        if (!result.signedOut || !m_retry || !m_policy.DrawsAgainAfterSignIn()) return true;
        if (!WaitForSignIn({})) return false;
        if (!SameAccountOrAllowed(index)) return false;
        account = RunAccount(m_context);
    }
}

CodeRun::Waited CodeRun::WaitFor(std::optional<WaitClock::time_point> until,
                                 const std::function<bool()>& condition) {
    AutoRetry& retry = *m_retry;
    retry.goOnRequested = false;
    const auto met = [&] { return condition && condition(); };
    for (;;) {
        retry.cookiesChanged = false;
        const WaitEnd end = retry.wait(
            [&] { return Stopped() || retry.goOnRequested || met() || retry.cookiesChanged; },
            until, retry.waker);
        if (end == WaitEnd::Quitting || Stopped()) return Waited::Stopped;
        if (retry.goOnRequested) {
            retry.goOnRequested = false;
            return Waited::GoOn;
        }
        if (met()) return Waited::Condition;
        if (end == WaitEnd::TimedOut) return Waited::Due;
        // A cookie came that is not what this wait is for: wait on.
    }
}

bool CodeRun::WaitToSendAgain(const Text& code, milliseconds length) {
    AutoRetry& retry = *m_retry;
    RunWait wait;
    wait.kind = WaitKind::TooFrequent;
    wait.code = code;
    wait.length = length;
    wait.until = RunClock::now() + length;
    m_observer.WaitStarted(wait);
    if (retry.showResumeTime) retry.showResumeTime(retry.now() + length);
    const Waited waited = WaitFor(retry.now() + length, nullptr);
    if (retry.showResumeTime) retry.showResumeTime(std::nullopt);
    switch (waited) {
        case Waited::Stopped:
            m_observer.WaitEnded(wait, WaitEnding::Stopped);
            return false;
        case Waited::GoOn:
            m_observer.WaitEnded(wait, WaitEnding::Pressed);
            // The user wants it now, but no faster than the pace.
            DelayWithEvents(int(RunPace(m_context.controls).count()));
            return true;
        default:
            m_observer.WaitEnded(wait, WaitEnding::Due);
            return true;
    }
}

bool CodeRun::WaitForSignIn(const Text& code) {
    AutoRetry& retry = *m_retry;
    const Text before = SessionCookie(m_context);
    RunWait wait;
    wait.kind = WaitKind::SignIn;
    wait.code = code;
    m_observer.WaitStarted(wait);
    if (retry.showSignIn) retry.showSignIn();
    const auto signedIn = [&] {
        const Text now = SessionCookie(m_context);
        return !now.empty() && now != before;
    };
    for (;;) {
        const Waited waited = WaitFor(retry.now() + kSignInRecheck, signedIn);
        if (waited == Waited::Due) continue;
        if (waited == Waited::Stopped) {
            m_observer.WaitEnded(wait, WaitEnding::Stopped);
            return false;
        }
        m_observer.WaitEnded(
            wait, waited == Waited::Condition ? WaitEnding::SignedIn : WaitEnding::Pressed);
        return true;
    }
}

bool CodeRun::AskToGoOn(int inARow) {
    RunWait wait;
    wait.kind = WaitKind::GoOnQuestion;
    wait.inARow = inARow;
    return Ask(wait, [&] {
        if (m_retry->askToGoOn) m_retry->askToGoOn(inARow);
    });
}

bool CodeRun::SameAccountOrAllowed(size_t index) {
    if (!m_retry) return true;
    const Text now = RunAccount(m_context);
    if (m_account.empty() || now.empty() || now == m_account) return true;
    // Signed in as someone else during a pause: the rest goes to that account only if the
    // user says so.
    RunWait wait;
    wait.kind = WaitKind::NewAccountQuestion;
    wait.code = m_codes[index];
    wait.account = now;
    wait.previousAccount = m_account;
    wait.codesLeft = m_codes.size() - m_done;
    const bool goOn = Ask(wait, [&] {
        if (m_retry->askAboutAccount)
            m_retry->askAboutAccount(wait.previousAccount, wait.account, wait.codesLeft);
    });
    if (goOn) m_account = now;
    return goOn;
}

bool CodeRun::Ask(const RunWait& wait, const std::function<void()>& ask) {
    AutoRetry& retry = *m_retry;
    m_observer.WaitStarted(wait);
    retry.keepGoing.reset();
    ask();
    const Waited waited = WaitFor(std::nullopt, [&] { return retry.keepGoing.has_value(); });
    if (retry.closeQuestion) retry.closeQuestion();
    // "Stop" is the stop button: an outer run ends too.
    if (waited == Waited::Condition && !*retry.keepGoing) m_context.stopRequested = true;
    const bool goOn = waited != Waited::Stopped && !m_context.stopRequested;
    m_observer.WaitEnded(wait, goOn ? WaitEnding::Due : WaitEnding::Stopped);
    return goOn;
}

void CodeRun::Progress() {
    RunProgress progress;
    progress.done = m_done;
    progress.total = m_codes.size();
    // The pace until a code has been done; then what the codes so far took each.
    const milliseconds perCode =
        m_done == 0 ? RunPace(m_context.controls)
                    : std::chrono::duration_cast<milliseconds>(WaitClock::now() - m_started) /
                          int64_t(m_done);
    progress.left = std::max(perCode, milliseconds(0)) * int64_t(progress.total - m_done);
    m_observer.Progressed(progress);
}

RunSummary CodeRun::Summary() const {
    RunSummary summary;
    summary.retrying = m_retry != nullptr;
    summary.limitReached = m_limitReached;
    summary.stopped = !m_limitReached && m_done < m_codes.size();
    for (const std::optional<CodeOutcome>& outcome : m_outcomes) {
        if (outcome == CodeOutcome::Redeemed)
            ++summary.redeemed;
        else if (outcome == CodeOutcome::Refused)
            ++summary.refused;
        else
            ++summary.notRedeemed;
    }
    return summary;
}

}  // namespace luckycode
