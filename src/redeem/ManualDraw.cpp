// The manual-draw command.
#include "redeem/ManualDraw.h"

#include "core/WaitWithEvents.h"
#include "core/WindowControls.h"
#include "draw/Draw.h"
#include "redeem/RecordSink.h"
#include "redeem/RedeemRequest.h"
#include "text/TextToInt.h"

namespace luckycode {

bool DrawOnce(ToolContext& context, RecordSink& record) {
    if (!record.Sending({{}, true})) return false;
    const std::optional<DrawResult> result = SendDraw(context);
    if (!result) return false;
    record.ManualDrawAnswered(*result);
    context.controls.AppendNotice(DrawNoticeLines(*result));
    return true;
}

void ManualDraw(ToolContext& context, RecordSink& record, bool paced) {
    const int32_t count = TextToInt(context.controls.DrawCountText());
    // Nothing more goes out once the window is closed or a draw's prize could not be kept; a
    // paced series keeps the pace the redemptions keep, and ends at the stop button.
    for (int32_t i = 0; i < count; ++i) {
        if (paced && i > 0)
            WaitWithEvents([&] { return context.stopRequested || !context.controls.IsOpen(); },
                           WaitClock::now() + RunPace(context.controls));
        if ((paced && context.stopRequested) || !DrawOnce(context, record)) return;
    }
}

}  // namespace luckycode
