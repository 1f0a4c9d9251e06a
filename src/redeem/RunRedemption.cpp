// The redemption run: every listed code redeemed in turn at the user's pace.
#include "redeem/RunRedemption.h"

#include "redeem/RedeemRequest.h"
#include "redeem/RunNotices.h"
#include "redeem/RunObservers.h"

namespace luckycode {

void RunRedemption(ToolContext& context, RecordSink& record, RunObserver* alsoTold) {
    RunNotices notices(context.controls);
    RunObservers observers({&notices, alsoTold});
    PlainPolicy policy;
    // Never waited on: the plain policy waits for nothing but the pace.
    PauseClock clock;
    RunSignals fromWindow;
    NoPrompts prompts;
    CodeRun(context, record, observers, policy, {clock, fromWindow, prompts}).Run();
}

void RunRedemptionWithRetry(ToolContext& context, RecordSink& record, const RetrySettings& settings,
                            RunWaits waits, RunObserver* alsoTold) {
    RunNotices notices(context.controls);
    RunObservers observers({&notices, alsoTold});
    RetryPolicy policy(
        settings.timing, waits.clock,
        settings.learnPace ? std::optional(RunPace(context.controls)) : std::nullopt);
    CodeRun(context, record, observers, policy, waits).Run();
}

}  // namespace luckycode
