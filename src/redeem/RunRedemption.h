// The redemption run: every listed code redeemed in turn at the user's pace.
#pragma once

#include "core/ToolContext.h"
#include "redeem/CodeOutcome.h"

namespace luckycode {

// The redemption URL for `code` with the random value `t`; nothing is percent-encoded here.
Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t);

// The notice line after the message of a redemption answered "used" when libcurl sent its
// request a second time: the first copy may have redeemed the code.
Text RedemptionSentTwiceLine();

// The message of a redemption answer: its escapes decoded, then the text after "msg":" up to
// the next double quote; empty when it has none.
Text RedemptionMessage(Bytes answer);

// One code sent once: what the notice line showed, its outcome, the answer's raw headers and
// the number of its record entry.
struct SentCode {
    Text message;
    ClassifiedAnswer outcome;
    Text headers;
    size_t entry = 0;
};

// Sends `code` with a fresh random value: one GET, its notice line (the message and "\r\n"),
// its record entry and that entry's outcome. Handlers of the window may run inside it.
SentCode RedeemCode(ToolContext& context, const Text& code);

// The handler of the exchange button. Handlers of the window may run inside it.
void RunRedemption(ToolContext& context);

}  // namespace luckycode
