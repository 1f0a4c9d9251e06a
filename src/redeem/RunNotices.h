// A run's results as the window shows them: notice lines and the progress in the title, all
// through the window's controls and all decided here.
#pragma once

#include "redeem/RunResults.h"

namespace luckycode {

class WindowControls;

// The notice line after the message of a redemption answered "used" when the HTTP layer sent
// its request a second time: the first copy may have redeemed the code.
Text RedemptionSentTwiceLine();

// The notice line of a code (ending in CR LF): the service's message as it came, or for a
// request that failed without one "无应答：" and why; then the line of a "maybe redeemed" or of
// a request that may have been sent twice.
Text CodeNoticeLines(const CodeResult& result);

// "等待应答 A7K2QX" or "等待抽奖应答 A7K2QX" (GBK): what a request on its way waits for.
Text AwaitingText(const RunRequest& request);

// "12/50，约 0:38" (GBK): codes done of the list, and about how long the rest takes.
Text ProgressText(const RunProgress& progress);

// "兑换结束：成功 45，已拒绝 3，未兑换 2", "已停止：…" or "已达兑换上限：…", GBK with CR LF;
// "，可能已兑换 1" when there are such codes, and when `summary.unredeemedInAll` (what
// "复制未兑换的码" copies, earlier runs' codes among them) is more than this run leaves, how many
// that is.
Text EndLine(const RunSummary& summary);

// The notice line a wait of a retrying run starts with (ending in CR LF): what it waits for,
// and for a back-off when it ends; empty for none.
Text WaitStartedLine(const RunWait& wait);

// A run's draw in the record's prize cell: DrawRecordText, and the account the draw went to
// when that was not the code's.
Text DrawPrizeCell(const RunDrawResult& result);

class RunNotices : public RunObserver {
public:
    explicit RunNotices(WindowControls& controls) : m_controls(controls) {}

    void RunStarted(const CheckedCodeList& list) override;
    void Awaiting(const std::optional<RunRequest>& request) override;
    void CodeAnswered(const CodeResult& result) override;
    void DrawAnswered(const RunDrawResult& result) override;
    void DrawNotSent(size_t index, const Text& code, const Text& account) override;
    void WaitStarted(const RunWait& wait) override;
    void WaitEnded(const RunWait& wait, WaitEnding ending) override;
    void Progressed(const RunProgress& progress) override;
    void PaceChanged(std::chrono::milliseconds pace) override;
    void RunEnded(const RunSummary& summary) override;

private:
    WindowControls& m_controls;
};

}  // namespace luckycode
