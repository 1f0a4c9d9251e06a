// The redemption run: every listed code redeemed in turn at the user's pace.
#include "redeem/RunRedemption.h"

#include <vector>

#include "core/WaitWithEvents.h"
#include "core/WindowControls.h"
#include "draw/Draw.h"
#include "http/CallWithEvents.h"
#include "http/HttpFetch.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "redeem/ScriptHelpers.h"
#include "text/CodeListText.h"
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

SentCode RedeemCode(ToolContext& context, const Text& code) {
    WindowControls& controls = context.controls;
    SentCode sent;
    Text url = ServiceUrlFor(context.http.KnownHttpsHosts(), controls.BrowserAddress(),
                             RedemptionUrl(context.hosts, code, RandomFraction()));
    // Outputs only: the request is the same as with the URL alone.
    HttpFetchReport report;
    HttpFetchOptions options;
    options.report = &report;
    options.returnedHeaders = &sent.headers;
    Bytes answer = HttpFetch(context.http, url, options);
    // Enough to classify it; the answer itself may be megabytes, and goes to the decoder whole.
    const Bytes head = answer.substr(0, kAnswerHeadBytes);
    sent.message = DecodeAnswer(std::move(answer), RedemptionMessage);
    controls.AppendNotice(sent.message + "\r\n");
    sent.entry = controls.RecordCode(code, sent.message);
    sent.outcome = ClassifyRedemption(head, sent.message, report);
    // The service's "used" may be its answer to this request's own first copy: never silently.
    if (sent.outcome.outcome == CodeOutcome::MaybeRedeemed)
        controls.AppendNotice(RedemptionSentTwiceLine());
    controls.RecordOutcome(sent.entry, OutcomeText(sent.outcome),
                           LeavesCodeUnredeemed(sent.outcome.outcome));
    return sent;
}

void RunRedemption(ToolContext& context) {
    WindowControls& controls = context.controls;
    controls.SetCodeListText(RemoveSpaces(controls.CodeListText()));
    // The run keeps its own copy: clearing or editing the box meanwhile does not change it.
    const std::vector<Text> codeList = SplitText(controls.CodeListText(), "\r\n");
    context.stopRequested = false;

    for (const Text& code : codeList) {
        if (context.stopRequested) return;
        DelayWithEvents(TextToInt(controls.SpeedText()));
        // Closing the window ends the run here rather than spending one more code unseen.
        if (!controls.IsOpen()) return;

        const size_t entry = RedeemCode(context, code).entry;
        if (controls.DrawWhileRedeemingChecked()) DrawOnce(context, entry);
    }
}

}  // namespace luckycode
