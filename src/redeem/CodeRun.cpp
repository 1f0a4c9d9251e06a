// One redemption run: the loop over the listed codes.
#include "redeem/CodeRun.h"

#include <algorithm>

#include "core/WindowControls.h"
#include "draw/Draw.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "redeem/RecordSink.h"
#include "redeem/RedeemRequest.h"
#include "text/AnswerText.h"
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
    return MatchOutcome(AnswerRet(draw.answerHead), AnswerMessage(draw.answerHead)) ==
           CodeOutcome::SignedOut;
}

// Leaves the window as it was before the run, however the run ends.
class ActiveRun {
public:
    explicit ActiveRun(const RunWaits& waits) : m_waits(waits) { m_waits.fromWindow.RunStarted(); }
    ~ActiveRun() {
        m_waits.fromWindow.RunEnded();
        m_waits.prompts.ShowResumeTime(std::nullopt);
        m_waits.prompts.CloseQuestion();
    }
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    const RunWaits& m_waits;
};

}  // namespace

CodeRun::CodeRun(ToolContext& context, RecordSink& record, RunObserver& observer, RunPolicy& policy,
                 RunWaits waits)
    : m_context(context),
      m_record(record),
      m_observer(observer),
      m_policy(policy),
      m_waits(waits) {}

CheckedCodeList CodeRun::TakeList() {
    WindowControls& controls = m_context.controls;
    const Text shown = controls.CodeListText();
    Text list = RemoveSpaces(shown);
    // Written back only when spaces went: a long list's box takes a while to fill again.
    if (list != shown) {
        controls.SetCodeListText(list);
        list = controls.CodeListText();
    }
    // The run keeps its own copy: clearing or editing the box meanwhile does not change it.
    CheckedCodeList checked = m_policy.Codes(SplitText(list, "\r\n"));
    if (!m_policy.SkipsCodesDone()) return checked;
    // What the record says this account redeemed already is not sent again.
    const Text account = RunAccount(m_context);
    if (account.empty()) return checked;
    const auto before = checked.codes.size();
    std::erase_if(checked.codes,
                  [&](const Text& code) { return m_record.RedeemedBefore(code, account); });
    checked.doneBefore = int(before - checked.codes.size());
    return checked;
}

void CodeRun::Run() {
    CheckedCodeList list = TakeList();
    m_codes = list.codes;
    m_outcomes.assign(m_codes.size(), std::nullopt);
    m_entries.assign(m_codes.size(), std::nullopt);
    m_context.stopRequested = false;
    m_started = WaitClock::now();
    const ActiveRun active(m_waits);
    m_record.Listed(m_codes);
    m_observer.RunStarted(list);
    m_shownPace = m_policy.LearnedPace();
    Progress();

    for (size_t i = 0; i < m_codes.size(); ++i) {
        if (!Redeem(i)) break;
        ++m_done;
        Progress();
    }
    m_observer.RunEnded(Summary());
}

bool CodeRun::StopForRecord() {
    // As the stop button: an outer run ends too, and the end line says stopped.
    m_context.stopRequested = true;
    return false;
}

bool CodeRun::Stopped() const {
    return m_context.stopRequested || !m_context.controls.IsOpen();
}

milliseconds CodeRun::CurrentPace() const {
    return m_policy.LearnedPace().value_or(RunPace(m_context.controls));
}

milliseconds CodeRun::PaceLeft() const {
    if (!m_policy.LearnedPace()) return RunPace(m_context.controls);
    // The learned pace runs from one request's start to the next one's.
    const std::optional<WaitClock::time_point> at = m_policy.NextSendAt();
    if (!at) return milliseconds(0);
    return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*at - m_waits.clock.Now()));
}

bool CodeRun::Pace() {
    const milliseconds pace = PaceLeft();
    if (!m_policy.StopEndsWaits()) {
        DelayWithEvents(int(pace.count()));
        return true;
    }
    // A stop ends the pace at once, and nothing is sent after it.
    if (pace.count() > 0) WaitFor(m_waits.clock.Now() + pace, nullptr, false);
    return !Stopped();
}

bool CodeRun::Redeem(size_t index) {
    WindowControls& controls = m_context.controls;
    const Text& code = m_codes[index];
    m_policy.StartCode();
    std::optional<milliseconds> sendAgainAfter;
    bool paced = false;  // the wait before this request held the pace already
    Text account;        // the one the code's latest request went to
    for (;;) {
        if (m_context.stopRequested) return false;
        if (sendAgainAfter) {
            // Read anew for every request; nothing goes out sooner than the pace.
            if (!WaitToSendAgain(code, std::max(*sendAgainAfter, PaceLeft()))) return false;
            sendAgainAfter.reset();
        } else if (!paced && !Pace()) {
            return false;
        }
        paced = false;
        // Closing the window ends the run here rather than spending one more code unseen.
        if (!controls.IsOpen()) return false;
        if (!SameAccountOrAllowed(index)) return false;
        // Nothing goes out whose result could not be kept.
        if (!m_record.Sending({code, false})) return StopForRecord();

        m_observer.Awaiting(RunRequest{code, false});
        m_policy.Sending();
        const CodeResult result = RedeemCode(m_context, index, code, m_record);
        m_observer.Awaiting(std::nullopt);
        if (m_account.empty()) m_account = result.account;
        account = result.account;
        m_outcomes[index] = result.answer.outcome;
        m_entries[index] = m_record.CodeAnswered(result);
        m_observer.CodeAnswered(result);

        const NextStep next = m_policy.AfterAnswer(result);
        ShowLearnedPace();
        switch (next.kind) {
            case NextStep::NextCode:
                break;
            case NextStep::SendAgainAt:
                if (next.askFirst && !AskToGoOn(next.tooFrequentInARow)) return false;
                sendAgainAfter = next.wait;
                continue;
            case NextStep::WaitForSignIn:
                if (!WaitForSignIn(code)) return false;
                continue;
            case NextStep::TryOnceMore:
                if (!TryOnceMore(code)) return false;
                paced = true;
                continue;
            case NextStep::WaitForRegion:
                if (!WaitForRegion(code)) return false;
                continue;
            case NextStep::WaitForOtherAccount:
                if (!WaitForOtherAccount(code, account)) {
                    m_limitReached = true;
                    return false;
                }
                continue;
        }
        break;
    }
    if (controls.DrawWhileRedeemingChecked()) return Draw(index, account);
    return true;
}

// `codeAccount`: the one the code's own request went to, whose chance the draw spends.
bool CodeRun::Draw(size_t index, const Text& codeAccount) {
    for (;;) {
        if (!DrawAllowed(index, codeAccount)) {
            DrawNotSent(index, codeAccount);
            return false;
        }
        if (!m_record.Sending({m_codes[index], true})) {
            DrawNotSent(index, codeAccount);
            return StopForRecord();
        }
        m_observer.Awaiting(RunRequest{m_codes[index], true});
        const std::optional<DrawResult> draw = SendDraw(m_context);
        m_observer.Awaiting(std::nullopt);
        if (!draw) return false;
        RunDrawResult result;
        result.index = index;
        result.draw = *draw;
        result.signedOut = DrawSaysSignedOut(*draw);
        result.account = draw->account;
        result.codeAccount = codeAccount;
        result.time = RunClock::now();
        m_record.DrawAnswered(result, m_entries[index]);
        m_observer.DrawAnswered(result);
        if (m_policy.AfterDraw(result).kind != NextStep::WaitForSignIn) return true;
        if (!WaitForSignIn({})) {
            DrawNotSent(index, codeAccount);
            return false;
        }
    }
}

void CodeRun::DrawNotSent(size_t index, const Text& codeAccount) {
    if (m_entries[index]) m_record.DrawNotSent(*m_entries[index]);
    m_observer.DrawNotSent(index, m_codes[index], codeAccount);
}

CodeRun::Waited CodeRun::WaitFor(std::optional<WaitClock::time_point> until,
                                 const std::function<bool()>& condition, bool pressGoesOn) {
    RunSignals& fromWindow = m_waits.fromWindow;
    fromWindow.ClearGoOn();
    const auto met = [&] { return condition && condition(); };
    // While this waits for a press, a press of the exchange button is for it.
    struct Waiting {
        RunSignals* told;
        Waiting(RunSignals& from, bool forPress) : told(forPress ? &from : nullptr) {
            if (told) told->WaitStarted();
        }
        ~Waiting() {
            if (told) told->WaitEnded();
        }
    } waiting(fromWindow, pressGoesOn);
    for (;;) {
        fromWindow.ClearCookie();
        const WaitEnd end = m_waits.clock.Wait(
            [&] {
                return Stopped() || fromWindow.GoOnPending() || met() || fromWindow.CookiePending();
            },
            until, fromWindow.Waker());
        if (end == WaitEnd::Quitting || Stopped()) return Waited::Stopped;
        if (fromWindow.GoOnPending()) {
            fromWindow.ClearGoOn();
            if (pressGoesOn) return Waited::GoOn;
        }
        if (met()) return Waited::Condition;
        if (end == WaitEnd::TimedOut) return Waited::Due;
        // A cookie or a press that is not what this wait is for: wait on.
    }
}

bool CodeRun::WaitToSendAgain(const Text& code, milliseconds length) {
    PauseClock& clock = m_waits.clock;
    RunPrompts& prompts = m_waits.prompts;
    RunWait wait;
    wait.kind = WaitKind::TooFrequent;
    wait.code = code;
    wait.length = length;
    wait.until = RunClock::now() + length;
    m_observer.WaitStarted(wait);
    prompts.ShowResumeTime(clock.Now() + length);
    const Waited waited = WaitFor(clock.Now() + length, nullptr);
    prompts.ShowResumeTime(std::nullopt);
    switch (waited) {
        case Waited::Stopped:
            m_observer.WaitEnded(wait, WaitEnding::Stopped);
            return false;
        case Waited::GoOn:
            m_observer.WaitEnded(wait, WaitEnding::Pressed);
            // The user wants it now, but no faster than the pace.
            if (Pace()) return true;
            m_observer.WaitEnded(wait, WaitEnding::Stopped);
            return false;
        default:
            m_observer.WaitEnded(wait, WaitEnding::Due);
            return true;
    }
}

bool CodeRun::TryOnceMore(const Text& code) {
    RunWait wait;
    wait.kind = WaitKind::TryOnceMore;
    wait.code = code;
    wait.length = CurrentPace();
    m_observer.WaitStarted(wait);
    const bool goOn = Pace();
    m_observer.WaitEnded(wait, goOn ? WaitEnding::Due : WaitEnding::Stopped);
    return goOn;
}

bool CodeRun::PauseForSession(const RunWait& wait) {
    // Taken before anything is shown: a sign-in made as soon as the line appears counts.
    const Text before = SessionCookie(m_context);
    const auto signedIn = [&] {
        const Text now = SessionCookie(m_context);
        return !now.empty() && now != before;
    };
    m_observer.WaitStarted(wait);
    m_waits.prompts.ShowSignIn();
    Waited waited = Waited::Due;
    while (waited == Waited::Due) waited = WaitFor(m_waits.clock.Now() + kSignInRecheck, signedIn);
    m_observer.WaitEnded(wait, waited == Waited::Stopped     ? WaitEnding::Stopped
                               : waited == Waited::Condition ? WaitEnding::SignedIn
                                                             : WaitEnding::Pressed);
    return waited != Waited::Stopped;
}

bool CodeRun::WaitForSignIn(const Text& code) {
    RunWait wait;
    wait.kind = WaitKind::SignIn;
    wait.code = code;
    return PauseForSession(wait);
}

bool CodeRun::WaitForRegion(const Text& code) {
    RunWait wait;
    wait.kind = WaitKind::RegionNotBound;
    wait.code = code;
    m_observer.WaitStarted(wait);
    // Nothing the tool can see tells that the region was bound: the user says so.
    const Waited waited = WaitFor(std::nullopt, nullptr);
    const bool goOn = waited == Waited::GoOn;
    m_observer.WaitEnded(wait, goOn ? WaitEnding::Pressed : WaitEnding::Stopped);
    return goOn;
}

bool CodeRun::WaitForOtherAccount(const Text& code, const Text& account) {
    RunWait wait;
    wait.kind = WaitKind::LimitReached;
    wait.code = code;
    wait.account = account;
    wait.codesLeft = m_codes.size() - m_done;
    // Another account's sign-in is confirmed by the account question before the next request.
    return PauseForSession(wait);
}

bool CodeRun::AskToGoOn(int inARow) {
    RunWait wait;
    wait.kind = WaitKind::GoOnQuestion;
    wait.inARow = inARow;
    return Ask(wait, [&] { m_waits.prompts.AskToGoOn(inARow); });
}

bool CodeRun::SameAccountOrAllowed(size_t index) {
    if (!m_policy.AsksAboutNewAccount()) return true;
    // Signed in as someone else during a pause: the rest goes to that account only if the
    // user says so.
    return AccountAllowed(index, m_account, RunAccount(m_context), false);
}

bool CodeRun::DrawAllowed(size_t index, const Text& codeAccount) {
    if (m_policy.StopEndsWaits() && Stopped()) return false;
    return !m_policy.AsksAboutNewAccount() || DrawAccountAllowed(index, codeAccount);
}

bool CodeRun::DrawAccountAllowed(size_t index, const Text& codeAccount) {
    // The chance is the code's account's; another account's draw spends that one's own.
    return AccountAllowed(index, codeAccount, DrawAccount(m_context), true);
}

bool CodeRun::AccountAllowed(size_t index, const Text& expected, const Text& now, bool forDraw) {
    if (expected.empty() || now.empty() || now == expected) return true;
    RunWait wait;
    wait.kind = WaitKind::NewAccountQuestion;
    wait.forDraw = forDraw;
    wait.code = m_codes[index];
    wait.account = now;
    wait.previousAccount = expected;
    // A draw comes after its code is redeemed: that code is not among those left.
    wait.codesLeft = m_codes.size() - m_done - (forDraw ? 1 : 0);
    const bool goOn = Ask(wait, [&] { m_waits.prompts.AskAboutAccount(wait); });
    // The user chose the new account for the rest of the run.
    if (goOn) m_account = now;
    return goOn;
}

bool CodeRun::Ask(const RunWait& wait, const std::function<void()>& ask) {
    RunSignals& fromWindow = m_waits.fromWindow;
    m_observer.WaitStarted(wait);
    fromWindow.AwaitAnswer();
    ask();
    const Waited waited = WaitFor(
        std::nullopt, [&] { return fromWindow.ReceivedAnswer().has_value(); }, false);
    m_waits.prompts.CloseQuestion();
    // "Stop", or the question closed any other way, is the stop button: an outer run ends too.
    if (waited == Waited::Condition && !*fromWindow.ReceivedAnswer())
        m_context.stopRequested = true;
    const bool goOn = waited != Waited::Stopped && !m_context.stopRequested;
    m_observer.WaitEnded(wait, goOn ? WaitEnding::Due : WaitEnding::Stopped);
    return goOn;
}

void CodeRun::ShowLearnedPace() {
    const std::optional<milliseconds> pace = m_policy.LearnedPace();
    if (!pace || pace == m_shownPace) return;
    m_shownPace = pace;
    m_observer.PaceChanged(*pace);
    Progress();
}

void CodeRun::Progress() {
    RunProgress progress;
    progress.done = m_done;
    progress.total = m_codes.size();
    progress.learnedPace = m_policy.LearnedPace();
    // The pace until a code has been done; then what the codes so far took each.
    const milliseconds perCode =
        m_done == 0 ? CurrentPace()
                    : std::chrono::duration_cast<milliseconds>(WaitClock::now() - m_started) /
                          int64_t(m_done);
    progress.left = std::max(perCode, milliseconds(0)) * int64_t(progress.total - m_done);
    m_observer.Progressed(progress);
}

RunSummary CodeRun::Summary() const {
    RunSummary summary;
    summary.endLine = m_policy.CountsAtEnd();
    summary.limitReached = m_limitReached;
    summary.stopped = !m_limitReached && m_done < m_codes.size();
    summary.unredeemedInAll = m_record.UnredeemedCount();
    for (const std::optional<CodeOutcome>& outcome : m_outcomes) summary.tally.Add(outcome);
    return summary;
}

}  // namespace luckycode
