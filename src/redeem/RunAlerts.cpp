// What of a run calls for a user who has left the window, and in which words.
#include "redeem/RunAlerts.h"

#include <QString>

#include "redeem/RunNotices.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// A notice line as one line of an alert.
Text WithoutLineEnd(Text line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The end of a plain run, which has no end line: how far it got and its last code.
Text PlainEnd(size_t done, size_t total, const Text& lastCode) {
    const QString last = GbkToQString(lastCode);
    if (total == 0) return Gbk(QStringLiteral("兑换结束：没有码"));
    if (done >= total)
        return Gbk(
            QStringLiteral("兑换结束：最后一个码 %1 已完成（共 %2 个）").arg(last).arg(total));
    if (lastCode.empty()) return Gbk(QStringLiteral("已停止：%1 个码一个也没有兑换").arg(total));
    return Gbk(
        QStringLiteral("已停止：%1 个码完成了 %2 个，最后一个 %3").arg(total).arg(done).arg(last));
}

}  // namespace

void RunAlerts::RunStarted(const CheckedCodeList& list) {
    m_total = list.codes.size();
}

void RunAlerts::CodeAnswered(const CodeResult& result) {
    m_lastCode = result.code;
    // Once a run: every later request may run into the same limit, and the end line counts them.
    if (result.failure != HttpFailure::TimedOut || m_timeOutTold) return;
    m_timeOutTold = true;
    m_tell({AlertKind::NoAnswer, Gbk(QStringLiteral("请求无应答")),
            Gbk(QStringLiteral("%1 无应答：%2")
                    .arg(GbkToQString(result.code), GbkToQString(result.answer.reason)))});
}

void RunAlerts::WaitStarted(const RunWait& wait) {
    switch (wait.kind) {
        case WaitKind::SignIn:
        case WaitKind::GoOnQuestion:
        case WaitKind::NewAccountQuestion:
        case WaitKind::RegionNotBound:
        case WaitKind::LimitReached:
            m_tell({AlertKind::Paused, Gbk(QStringLiteral("兑换已暂停")),
                    WithoutLineEnd(WaitStartedLine(wait))});
            break;
        case WaitKind::TooFrequent:
            // Its line says when it ends.
            if (wait.until && wait.length > kLongWait)
                m_tell({AlertKind::LongWait, Gbk(QStringLiteral("兑换等待中")),
                        WithoutLineEnd(WaitStartedLine(wait))});
            break;
        case WaitKind::TryOnceMore:
            // The pace and no more.
            break;
    }
}

void RunAlerts::Progressed(const RunProgress& progress) {
    m_done = progress.done;
    m_total = progress.total;
}

void RunAlerts::RunEnded(const RunSummary& summary) {
    m_tell({AlertKind::Ended, Gbk(QStringLiteral("兑换已结束")),
            summary.endLine ? WithoutLineEnd(EndLine(summary))
                            : PlainEnd(m_done, m_total, m_lastCode)});
}

}  // namespace luckycode
