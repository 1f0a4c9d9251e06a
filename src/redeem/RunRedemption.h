// The redemption run: every listed code redeemed in turn at the user's pace.
#pragma once

#include "core/ToolContext.h"
#include "redeem/CodeRun.h"
#include "redeem/RetrySettings.h"

namespace luckycode {

class RecordSink;
class RunObserver;

// The handler of the exchange button: each code's answer a notice line and an entry in
// `record`, and a draw after each when ticked. Handlers of the window may run inside it.
// `alsoTold`, when given, is told every step after the notice lines are.
void RunRedemption(ToolContext& context, RecordSink& record, RunObserver* alsoTold = nullptr);

// The same with "自动重试" on: empty and repeated lines dropped; too frequent sends the same
// code again after the back-off (asking the user after every `answersBeforeAsking` in a row),
// signed out pauses until a new session cookie arrives or the exchange button is pressed (a
// draw refused as signed out is made again then), no answer is tried once more after the pace,
// a region not bound pauses until the exchange button is pressed, a limit pauses until another
// account signs in. Another account signed in is asked about before a request or a draw goes
// to it. A stop ends every wait at once and nothing is sent after it. Never sends faster than
// the pace. The run ends with a line that counts its codes.
void RunRedemptionWithRetry(ToolContext& context, RecordSink& record, const RetrySettings& settings,
                            RunWaits waits, RunObserver* alsoTold = nullptr);

}  // namespace luckycode
