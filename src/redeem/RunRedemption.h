// The redemption run: every listed code redeemed in turn at the user's pace.
#pragma once

#include "core/ToolContext.h"

namespace luckycode {

// The redemption URL for `code` with the random value `t`; nothing is percent-encoded here.
Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t);

// The message of a redemption answer: its escapes decoded, then the text after "msg":" up to
// the next double quote; empty when it has none.
Text RedemptionMessage(Bytes answer);

// The handler of the exchange button. Handlers of the window may run inside it.
void RunRedemption(ToolContext& context);

}  // namespace luckycode
