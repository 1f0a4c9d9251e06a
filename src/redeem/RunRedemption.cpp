// The redemption run: every listed code redeemed in turn at the user's pace.
#include "redeem/RunRedemption.h"

#include "redeem/RunNotices.h"

namespace luckycode {

void RunRedemption(ToolContext& context, RecordSink& record) {
    RunNotices notices(context.controls);
    PlainPolicy policy;
    // Never waited on: the plain policy waits for nothing but the pace.
    PauseClock clock;
    RunSignals fromWindow;
    NoPrompts prompts;
    CodeRun(context, record, notices, policy, {clock, fromWindow, prompts}).Run();
}

void RunRedemptionWithRetry(ToolContext& context, RecordSink& record, const RetrySettings& settings,
                            RunWaits waits) {
    RunNotices notices(context.controls);
    RetryPolicy policy(settings.timing, waits.clock);
    CodeRun(context, record, notices, policy, waits).Run();
}

}  // namespace luckycode
