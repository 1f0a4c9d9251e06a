// The redemption run: every listed code redeemed in turn at the user's pace.
#pragma once

#include "draw/ToolContext.h"

namespace luckycode {

// The redemption URL for `code` with the random value `t`; nothing is percent-encoded here.
Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t);

// The handler of the exchange button. Handlers of the window may run inside it.
void RunRedemption(ToolContext& context);

}  // namespace luckycode
