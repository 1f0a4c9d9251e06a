// One redemption request and what a run reads beside it: the pace and the account.
#pragma once

#include <chrono>
#include <cstddef>

#include "core/ToolContext.h"
#include "core/WindowControls.h"
#include "redeem/CodeOutcome.h"
#include "redeem/RunResults.h"

namespace luckycode {

// The redemption URL for `code` with the random value `t`; nothing is percent-encoded here.
Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t);

// The pace the user set: the wait before each request.
std::chrono::milliseconds RunPace(const WindowControls& controls);

// The redemption endpoint's address as the next request would go to it (scheme and host
// settled), without code or random value: where its session cookies are looked up.
Text RedemptionHostUrl(ToolContext& context);

// The account signed in for the redemption endpoint; empty when none is known.
Text RunAccount(ToolContext& context);

class RecordSink;

// Sends `code` with a fresh random value: one GET, classified in the light of what `record`
// knows of the code (an earlier request that may have reached the service unseen, a redemption
// by the account the request went to). Nothing is shown. Handlers of the window may run inside
// it.
CodeResult RedeemCode(ToolContext& context, size_t index, const Text& code,
                      const RecordSink& record);

}  // namespace luckycode
