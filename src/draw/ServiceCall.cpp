// One request to an endpoint of the service, made the same way by every call of the tool.
#include "draw/ServiceCall.h"

#include "core/WindowControls.h"
#include "draw/SessionToken.h"
#include "http/CallWithEvents.h"
#include "http/HttpStack.h"
#include "http/HttpsHosts.h"
#include "text/AnswerText.h"

namespace luckycode {

Text SettledServiceUrl(ToolContext& context, const Text& url) {
    return ServiceUrlFor(context.http.KnownHttpsHosts(), context.controls.BrowserAddress(), url);
}

ServiceReply CallService(ToolContext& context, const Text& url, HttpFetchOptions options,
                         Text (*decode)(Bytes answer)) {
    ServiceReply reply;
    Text settled = SettledServiceUrl(context, url);
    // Read before the request: the cookies this very request carries.
    reply.account = SignedInAccount(context.http.Cookies(), settled);
    options.report = &reply.report;
    options.returnedHeaders = &reply.headers;
    Bytes answer = HttpFetch(context.http, settled, options);
    reply.head = AsText(answer.substr(0, kAnswerHeadBytes));
    reply.decoded = DecodeAnswer(std::move(answer), decode);
    return reply;
}

}  // namespace luckycode
