// The redemption run: every listed code redeemed in turn at the user's pace.
#include "redeem/RunRedemption.h"

#include "core/WindowControls.h"
#include "draw/SessionToken.h"
#include "http/CallWithEvents.h"
#include "http/HeaderLines.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "redeem/CodeRun.h"
#include "redeem/RunNotices.h"
#include "redeem/ScriptHelpers.h"
#include "text/CodePages.h"
#include "text/DelimitedText.h"
#include "text/TextToInt.h"

namespace luckycode {

Text RedemptionMessage(Bytes answer) {
    return TextBetween(JsUnescape(AsText(std::move(answer))), "msg\":\"", "\"");
}

Text RedemptionSentTwiceLine() {
    return QStringToGbk(QStringLiteral("兑换请求可能送达两次：这个码可能已经兑换")) + "\r\n";
}

Text RedemptionUrl(const ServiceHosts& hosts, const Text& code, const Text& t) {
    return ServiceHosts::Origin(hosts.activityHost) +
           "/cf/a20140424cfplive/exchange.php?sKey=" + code + "&t=" + t;
}

std::chrono::milliseconds RunPace(const WindowControls& controls) {
    return std::chrono::milliseconds(TextToInt(controls.SpeedText()));
}

namespace {

// The redemption URL with its scheme and host settled as the request goes out.
Text SettledRedemptionUrl(ToolContext& context, const Text& code, const Text& t) {
    return ServiceUrlFor(context.http.KnownHttpsHosts(), context.controls.BrowserAddress(),
                         RedemptionUrl(context.hosts, code, t));
}

}  // namespace

Text RedemptionHostUrl(ToolContext& context) {
    return SettledRedemptionUrl(context, {}, {});
}

Text RunAccount(ToolContext& context) {
    return SignedInAccount(context.http.Cookies(), RedemptionHostUrl(context));
}

CodeResult RedeemCode(ToolContext& context, size_t index, const Text& code,
                      EarlierRequest earlier) {
    CodeResult result;
    result.index = index;
    result.code = code;
    result.time = RunClock::now();
    Text url = SettledRedemptionUrl(context, code, RandomFraction());
    // The account whose session cookies this very request carries.
    result.account = SignedInAccount(context.http.Cookies(), url);
    // Outputs only: the request is the same as with the URL alone.
    HttpFetchReport report;
    Text headers;
    HttpFetchOptions options;
    options.report = &report;
    options.returnedHeaders = &headers;
    Bytes answer = HttpFetch(context.http, url, options);
    // Enough to classify it; the answer itself may be megabytes, and goes to the decoder whole.
    const Bytes head = answer.substr(0, kAnswerHeadBytes);
    result.message = DecodeAnswer(std::move(answer), RedemptionMessage);
    result.answer = ClassifyRedemption(head, result.message, report, earlier);
    result.failed = report.failure != HttpFailure::None;
    result.sentTwice = report.mayHaveBeenSentTwice;
    // Only a "too frequent" answer's Retry-After is ever waited on.
    if (result.answer.outcome == CodeOutcome::TooFrequent)
        result.retryAfter = RetryAfterOf(headers, std::chrono::system_clock::now());
    return result;
}

void RunRedemption(ToolContext& context) {
    RunNotices notices(context.controls);
    PlainPolicy policy;
    CodeRun(context, notices, policy).Run();
}

void RunRedemptionWithRetry(ToolContext& context, AutoRetry& retry) {
    RunNotices notices(context.controls);
    RetryPolicy policy(retry.timing, retry.random);
    CodeRun(context, notices, policy, &retry).Run();
}

}  // namespace luckycode
