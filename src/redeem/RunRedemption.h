// The redemption run: every listed code redeemed in turn at the user's pace.
#pragma once

#include <chrono>

#include "core/ToolContext.h"
#include "redeem/AutoRetry.h"
#include "redeem/RunResults.h"

namespace luckycode {

class WindowControls;

// The redemption URL for `code` with the random value `t`; nothing is percent-encoded here.
Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t);

// The notice line after the message of a redemption answered "used" when libcurl sent its
// request a second time: the first copy may have redeemed the code.
Text RedemptionSentTwiceLine();

// The message of a redemption answer: its escapes decoded, then the text after "msg":" up to
// the next double quote; empty when it has none.
Text RedemptionMessage(Bytes answer);

// The pace the user set: the wait before each request.
std::chrono::milliseconds RunPace(const WindowControls& controls);

// The redemption endpoint's address as the next request would go to it (scheme and host
// settled), without code or random value: where its session cookies are looked up.
Text RedemptionHostUrl(ToolContext& context);

// The account signed in for the redemption endpoint; empty when none is known.
Text RunAccount(ToolContext& context);

// Sends `code` with a fresh random value: one GET, classified. `earlier`: why an earlier
// request for it may have reached the service unseen. Nothing is shown. Handlers of the window
// may run inside it.
CodeResult RedeemCode(ToolContext& context, size_t index, const Text& code,
                      EarlierRequest earlier = EarlierRequest::None);

// The handler of the exchange button: each code's answer a notice line and a record entry,
// and a draw after each when ticked. Handlers of the window may run inside it.
void RunRedemption(ToolContext& context);

// The same with "自动重试" on: empty and repeated lines dropped; too frequent sends the same
// code again after the back-off (asking the user after every `answersBeforeAsking` in a row),
// signed out pauses until a new session cookie arrives or the exchange button is pressed (a
// draw refused as signed out is made again then), no answer is tried once more after the pace,
// a region not bound pauses until the exchange button is pressed, a limit pauses until another
// account signs in. Another account signed in is asked about before a request or a draw goes
// to it. A stop ends every wait at once and nothing is sent after it. Never sends faster than
// the pace. The run ends with a line that counts its codes.
void RunRedemptionWithRetry(ToolContext& context, AutoRetry& retry);

}  // namespace luckycode
