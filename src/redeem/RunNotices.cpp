// A run's results as the window shows them.
#include "redeem/RunNotices.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "core/WindowControls.h"
#include "redeem/CodeListCheck.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// Turns the steps of a run into GBK texts and hands them to the window's controls. The free
// functions only build text from the value they are given, which lets RunAlerts use the same
// wording for its alerts; the RunNotices methods decide whether a step is shown at all. Text from
// a result comes in as GBK, is decoded for formatting and encoded again at the end. RunNotices
// keeps nothing between steps but the reference to the controls, which must outlive it.
Text Line(const QString& text) {
    return Gbk(text) + "\r\n";
}

QString Q(const Text& gbk) {
    return GbkToQString(gbk);
}

// Reads the time as milliseconds since the Unix epoch, so RunClock has to count from there; the
// hour shown is local time.
QString Clock(RunClock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count())
        .toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

Text RedemptionSentTwiceLine() {
    return Gbk("兑换请求可能送达两次：这个码可能已经兑换") + "\r\n";
}

// Builds one line, then at most one more: the branches exclude each other, and the doubt about a
// request sent twice is tested before the plain "maybe". CodeAnswered relies on the CR LF that
// ends the first line in either form.
Text CodeNoticeLines(const CodeResult& result) {
    Text lines = result.message.empty() && result.failed
                     ? Line(QStringLiteral("无应答：%1").arg(Q(result.answer.reason)))
                     : result.message + "\r\n";
    // The service's "used" may be its answer to this code's own earlier request, and an answer
    // that leaves the code owed may be to the second copy of a request sent twice: never
    // silently. A code redeemed or refused is done whichever copy was answered, and a request
    // with no answer says so in its own line.
    const CodeOutcome outcome = result.answer.outcome;
    const bool maybe = outcome == CodeOutcome::MaybeRedeemed;
    if (result.sentTwice && LeavesCodeUnredeemed(outcome) && outcome != CodeOutcome::NoAnswer) {
        lines += maybe ? RedemptionSentTwiceLine()
                       : Line(QStringLiteral("兑换请求可能送达两次：服务可能已处理了第一次"));
    } else if (maybe) {
        // The first line gives the reason only when the service sent no message, so it is told
        // here as well.
        lines += Line(QStringLiteral("%1：这个码可能已经兑换").arg(Q(result.answer.reason)));
    } else if (outcome == CodeOutcome::AlreadyRedeemed) {
        // Without a known account the line can only speak of "this account"; with one it names it.
        lines += Line(result.account.empty()
                          ? QStringLiteral("这个码此前已由本帐号兑换")
                          : QStringLiteral("这个码此前已由帐号 %1 兑换").arg(Q(result.account)));
    }
    return lines;
}

Text AwaitingText(const RunRequest& request) {
    return Gbk((request.draw ? QStringLiteral("等待抽奖应答 %1") : QStringLiteral("等待应答 %1"))
                   .arg(Q(request.code)));
}

// Stays a QString because ProgressText and PaceChanged both put it inside a longer text before
// encoding.
QString LearnedPaceWords(std::chrono::milliseconds pace) {
    return QStringLiteral("每 %1 毫秒一个").arg(pace.count());
}

Text ProgressText(const RunProgress& progress) {
    // Rounds up, so the time reads zero only when nothing is left: 37001 ms gives 38 seconds, 1 ms
    // gives 1.
    const long long seconds = (progress.left.count() + 999) / 1000;
    // The hour part appears from 3600 seconds on: 3725 gives 1:02:05, while 38 gives 0:38. Only
    // the parts after the first are padded to two digits.
    const QString left =
        seconds >= 3600
            ? QStringLiteral("%1:%2:%3")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                  .arg(seconds % 60, 2, 10, QChar(u'0'))
            : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
    QString text = QStringLiteral("%1/%2，约 %3").arg(progress.done).arg(progress.total).arg(left);
    if (progress.learnedPace)
        text += QStringLiteral("，%1").arg(LearnedPaceWords(*progress.learnedPace));
    return Gbk(text);
}

Text EndLine(const RunSummary& summary) {
    // Compared below with what this run alone left: 5 in all against 2 adds the tail with the
    // figure 5, 2 against 2 adds nothing.
    const size_t unredeemedInAll = summary.unredeemedInAll;
    // The limit is tested first, so a run that is marked both stopped and at its limit is told as
    // having reached the limit.
    const QString how = summary.limitReached ? QStringLiteral("已达兑换上限")
                        : summary.stopped    ? QStringLiteral("已停止")
                                             : QStringLiteral("兑换结束");
    const OutcomeTally& tally = summary.tally;
    const auto figure = [](const char* word, size_t count) {
        return QStringLiteral("%1 %2").arg(QString::fromUtf8(word)).arg(count);
    };
    // The figures that always stand, then what is left to redeem, then those that stand when
    // there are any; an outcome without a word of its own counts as not redeemed.
    QStringList figures;
    // Starts with the codes that were never sent: 3 of those and 1 answered with an outcome that
    // is not done and has no word make 4. An outcome that is done and has no word appears in no
    // figure.
    size_t notRedeemed = tally.notSent;
    for (const OutcomeKind& kind : kOutcomeKinds) {
        if (kind.endLineWord && kind.shownWhenNone)
            figures << figure(kind.endLineWord, tally.Of(kind.outcome));
        else if (!kind.endLineWord && !kind.done)
            notRedeemed += tally.Of(kind.outcome);
    }
    figures << figure("未兑换", notRedeemed);
    // These kinds were passed over by both branches of the first loop, so no code is counted in
    // two figures.
    for (const OutcomeKind& kind : kOutcomeKinds)
        if (kind.endLineWord && !kind.shownWhenNone && tally.Of(kind.outcome) > 0)
            figures << figure(kind.endLineWord, tally.Of(kind.outcome));
    QString line = how + QStringLiteral("：") + figures.join(QStringLiteral("，"));
    // The copy holds what this run left and what earlier runs in this window left.
    if (unredeemedInAll > tally.NotDone())
        line +=
            QStringLiteral("（“复制未兑换的码”共 %1 个，含之前几次兑换的）").arg(unredeemedInAll);
    return Line(line);
}

// An empty notice is not appended, so a list with nothing to tell leaves no blank line.
void RunNotices::RunStarted(const CheckedCodeList& list) {
    if (const Text notice = DroppedLinesNotice(list); !notice.empty())
        m_controls.AppendNotice(notice);
}

// None hands on an empty text in place of the last request's.
void RunNotices::Awaiting(const std::optional<RunRequest>& request) {
    m_controls.ShowAwaitedAnswer(request ? AwaitingText(*request) : Text());
}

void RunNotices::CodeAnswered(const CodeResult& result) {
    const Text lines = CodeNoticeLines(result);
    // Found in any case, since CodeNoticeLines ends each line it builds with CR LF; without one,
    // npos + 2 would wrap round to 1 and cut the text after its first byte.
    const size_t lineEnd = lines.find("\r\n");
    // The code's own line, then the one that may follow it.
    m_controls.AppendNotice(lines.substr(0, lineEnd + 2));
    // With a single line, lineEnd + 2 equals the size and nothing more is appended.
    if (lineEnd + 2 < lines.size()) m_controls.AppendNotice(lines.substr(lineEnd + 2));
}

// Names the draw's account only when both accounts are known and differ; an unknown one proves no
// difference. DrawAnswered uses the same condition, so keep the two alike or the notice and the
// record will disagree.
Text DrawPrizeCell(const RunDrawResult& result) {
    const Text prize = DrawRecordText(result.draw);
    if (result.account.empty() || result.codeAccount.empty() ||
        result.account == result.codeAccount)
        return prize;
    return prize + Gbk(QStringLiteral("（抽奖帐号 %1）").arg(Q(result.account)));
}

void RunNotices::DrawAnswered(const RunDrawResult& result) {
    m_controls.AppendNotice(DrawNoticeLines(result.draw));
    // The draw spent the chance of whoever was signed in, not necessarily the code's account.
    if (!result.account.empty() && !result.codeAccount.empty() &&
        result.account != result.codeAccount)
        m_controls.AppendNotice(
            Line(QStringLiteral("这次抽奖用的是帐号 %1，不是兑换这个码的帐号 %2")
                     .arg(Q(result.account), Q(result.codeAccount))));
}

// The line names the code itself, so the index that comes with the step is not needed.
void RunNotices::DrawNotSent(size_t index, const Text& code, const Text& account) {
    m_controls.AppendNotice(
        Line(account.empty()
                 ? QStringLiteral("未抽奖：%1 的抽奖机会还在帐号里").arg(Q(code))
                 : QStringLiteral("未抽奖：%1 的抽奖机会还在帐号 %2").arg(Q(code), Q(account))));
    (void)index;
}

// RunAlerts shows these lines too, with the line end cut off, so a change of words here also
// changes the alerts.
Text WaitStartedLine(const RunWait& wait) {
    switch (wait.kind) {
        case WaitKind::TooFrequent: {
            // A learned pace waits less than a second: the line says how long in milliseconds.
            const long long ms = wait.length.count();
            // Seconds are rounded up so that the wait is not told too short: 950 stays "950 毫秒",
            // 1500 becomes "2 秒".
            const QString length = ms < 1000 ? QStringLiteral("%1 毫秒").arg(ms)
                                             : QStringLiteral("%1 秒").arg((ms + 999) / 1000);
            // A wait of this kind must carry its end time, which is read here without a test. The
            // three strings go in with one arg call, so a percent sign in the code is not taken
            // for a place marker.
            return Line(QStringLiteral("操作频繁：%1 重试 %2（等待 %3）")
                            .arg(Clock(*wait.until), Q(wait.code), length));
        }
        case WaitKind::TryOnceMore:
            return Line(QStringLiteral("稍后再试一次 %1").arg(Q(wait.code)));
        case WaitKind::SignIn:
            return Line(
                QStringLiteral("登录已失效：请在左侧网页重新登录，登录后自动继续"
                               "（或再按“兑换抽奖机会”）"));
        case WaitKind::GoOnQuestion:
            return Line(QStringLiteral("连续 %1 次操作频繁，兑换已暂停：请选择继续或停止")
                            .arg(wait.inARow));
        // For a draw the code is named as well, because its chance lies with the account that
        // redeemed it.
        case WaitKind::NewAccountQuestion:
            return Line(
                wait.forDraw
                    ? QStringLiteral("现在登录的是帐号 %1，不是兑换 %2 的帐号 %3：抽奖和其余 %4 "
                                     "个码是否改用这个帐号？")
                          .arg(Q(wait.account), Q(wait.code), Q(wait.previousAccount))
                          .arg(wait.codesLeft)
                    : QStringLiteral(
                          "现在登录的是帐号 %1，不是 %2：其余 %3 个码是否兑换到这个帐号？")
                          .arg(Q(wait.account), Q(wait.previousAccount))
                          .arg(wait.codesLeft));
        case WaitKind::RegionNotBound:
            return Line(QStringLiteral("未绑定大区：请按“绑定大区”或在左侧网页绑定，"
                                       "绑定后再按“兑换抽奖机会”继续兑换 %1")
                            .arg(Q(wait.code)));
        case WaitKind::LimitReached:
            return Line((wait.account.empty()
                             ? QStringLiteral("已达兑换上限")
                             : QStringLiteral("帐号 %1 已达兑换上限").arg(Q(wait.account))) +
                        QStringLiteral("：在左侧网页登录另一个帐号后继续兑换（按“停止兑换”结束）"));
    }
    // Reached only by a kind without a case above; WaitStarted appends nothing for an empty line.
    return {};
}

void RunNotices::WaitStarted(const RunWait& wait) {
    if (const Text line = WaitStartedLine(wait); !line.empty()) m_controls.AppendNotice(line);
}

// Leaves the line empty for an ending that needs no words, such as a back-off that simply ran out.
void RunNotices::WaitEnded(const RunWait& wait, WaitEnding ending) {
    QString line;
    switch (wait.kind) {
        case WaitKind::TooFrequent:
            // A wait whose line said when it goes on, cut short: the line says what happened.
            if (ending == WaitEnding::Stopped)
                line = QStringLiteral("已停止：不再重试 %1").arg(Q(wait.code));
            else if (ending == WaitEnding::Pressed)
                line = QStringLiteral("立即重试 %1").arg(Q(wait.code));
            break;
        case WaitKind::SignIn:
        case WaitKind::LimitReached:
            if (ending == WaitEnding::SignedIn)
                line = QStringLiteral("已重新登录，继续兑换");
            else if (ending == WaitEnding::Pressed)
                line = QStringLiteral("继续兑换");
            // A stop at a limit ends the run with the limit's own end line.
            else if (wait.kind == WaitKind::SignIn)
                line = QStringLiteral("已停止：不再等待登录");
            break;
        // Due is the ending that goes on with the new account; the others add no line here.
        case WaitKind::NewAccountQuestion:
            if (ending == WaitEnding::Due)
                line = QStringLiteral("继续兑换到帐号 %1").arg(Q(wait.account));
            break;
        case WaitKind::TryOnceMore:
            if (ending == WaitEnding::Stopped)
                line = QStringLiteral("已停止：不再重试 %1").arg(Q(wait.code));
            break;
        // Every ending but a stop counts as going on.
        case WaitKind::RegionNotBound:
            line = ending == WaitEnding::Stopped ? QStringLiteral("已停止：不再等待绑定大区")
                                                 : QStringLiteral("继续兑换");
            break;
        case WaitKind::GoOnQuestion:
            break;
    }
    // The test comes before Line, which would turn an empty text into a blank notice line.
    if (!line.isEmpty()) m_controls.AppendNotice(Line(line));
}

void RunNotices::Progressed(const RunProgress& progress) {
    m_controls.ShowRunProgress(ProgressText(progress));
}

void RunNotices::PaceChanged(std::chrono::milliseconds pace) {
    m_controls.AppendNotice(Line(QStringLiteral("调速：") + LearnedPaceWords(pace)));
}

// The progress is cleared for every run, also for one that ends without an end line.
void RunNotices::RunEnded(const RunSummary& summary) {
    m_controls.ShowRunProgress({});
    if (summary.endLine) m_controls.AppendNotice(EndLine(summary));
}

}  // namespace luckycode
