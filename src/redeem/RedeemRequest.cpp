// One redemption request and what a run reads beside it: the pace and the account.
#include "redeem/RedeemRequest.h"

#include "draw/ServiceCall.h"
#include "draw/SessionToken.h"
#include "http/HeaderLines.h"
#include "http/HttpStack.h"
#include "redeem/RandomFraction.h"
#include "redeem/RecordSink.h"
#include "text/AnswerText.h"
#include "text/TextToInt.h"

namespace luckycode {

Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t) {
    return ServiceHosts::Origin(hosts.activityHost) +
           "/cf/a20140424cfplive/exchange.php?sKey=" + code + "&t=" + t;
}

std::chrono::milliseconds RunPace(const WindowControls& controls) {
    return std::chrono::milliseconds(TextToInt(controls.SpeedText()));
}

Text RedemptionHostUrl(ToolContext& context) {
    return SettledServiceUrl(context, RedemptionUrl(context.hosts, {}, {}));
}

Text RunAccount(ToolContext& context) {
    return SignedInAccount(context.http.Cookies(), RedemptionHostUrl(context));
}

CodeResult RedeemCode(ToolContext& context, size_t index, const Text& code,
                      const RecordSink& record) {
    // Asked before the request: its own answer must not count as what came before it.
    const EarlierRequest earlier = record.EarlierRequestOf(code);
    CodeResult result;
    result.index = index;
    result.code = code;
    result.time = RunClock::now();
    ServiceReply reply = CallService(context, RedemptionUrl(context.hosts, code, RandomFraction()),
                                     {}, AnswerMessage);
    result.account = std::move(reply.account);
    result.message = std::move(reply.decoded);
    result.answer = ClassifyRedemption(reply.head, result.message, reply.report,
                                       {earlier, record.RedeemedBefore(code, result.account)});
    result.failed = reply.report.failure != HttpFailure::None;
    result.failure = reply.report.failure;
    result.sentTwice = reply.report.mayHaveBeenSentTwice;
    // Only a "too frequent" answer's Retry-After is ever waited on.
    if (result.answer.outcome == CodeOutcome::TooFrequent)
        result.retryAfter = RetryAfterOf(reply.headers, std::chrono::system_clock::now());
    return result;
}

}  // namespace luckycode
