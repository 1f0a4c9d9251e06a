// The redemption run with "自动重试" on: no code is counted done while it may still redeem.
#pragma once

#include "core/ToolContext.h"
#include "redeem/AutoRetry.h"

namespace luckycode {

// Redeems the listed codes as RunRedemption does (each at the pace, each answer a notice line
// and a record entry), after dropping empty and repeated lines. Then, by the answer's outcome:
// "too frequent" sends the same code again after the back-off (asking the user after every
// `answersBeforeAsking` in a row), "signed out" pauses until a new session cookie arrives or
// the exchange button is pressed, and no answer is tried once more after the pace. A stop ends
// every wait at once. Never sends faster than the pace.
void RunRedemptionWithRetry(ToolContext& context, AutoRetry& retry);

}  // namespace luckycode
