// One request to an endpoint of the service, made the same way by every call of the tool.
#pragma once

#include "core/ToolContext.h"
#include "http/HttpFetch.h"

namespace luckycode {

// `url` with its scheme and host settled as a request to it goes out: a host known to speak
// https, or the browser's page on https, makes it https.
Text SettledServiceUrl(ToolContext& context, const Text& url);

// What came of one call.
struct ServiceReply {
    Text account;            // the account its session cookies named; empty when none is known
    HttpFetchReport report;  // how the request went, failures and a possible resend included
    Text headers;            // the answer's header lines
    Text head;               // the answer's first kAnswerHeadBytes, for its "ret" and message
    Text decoded;            // the whole answer through `decode`
};

// Fetches `url` (settled first) with `options`, whose report and header outputs are the
// reply's own. The answer may be megabytes: it is decoded whole, off the window's thread when
// large, and only its head is kept. Handlers of the window may run inside it.
ServiceReply CallService(ToolContext& context, const Text& url, HttpFetchOptions options,
                         Text (*decode)(Bytes answer));

}  // namespace luckycode
