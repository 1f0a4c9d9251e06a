// The promotion's three service hosts.
#pragma once

#include "text/Text.h"

namespace luckycode {

// Each host is "host" or "host:port", plain http, or either with "http://" or "https://" in
// front (lower case); nothing after the authority.
struct ServiceHosts {
    Text promotionHost;  // the live page the browser opens
    Text activityHost;   // the redemption endpoint
    Text drawHost;       // the draw endpoint

    // The built-in placeholders, each replaced by LUCKYCODE_PROMOTION_HOST,
    // LUCKYCODE_ACTIVITY_HOST or LUCKYCODE_DRAW_HOST when set to an accepted value; a value
    // that is not accepted is reported on standard error with the accepted forms.
    static ServiceHosts FromEnvironment();
    // The built-in placeholders alone.
    static ServiceHosts Defaults();

    // Whether `value` is one of the accepted forms.
    static bool IsAccepted(const Text& value);
    // "http://" + host for a bare host, the value itself when it names its scheme.
    static Text Origin(const Text& host);
    // Whether `host` names https.
    static bool IsHttps(const Text& host);

    Text LivePageUrl() const;  // the promotion host's origin + "/radu/s5/live.html"
};

// The built-in placeholder of the news page that lists the latest codes.
extern const char* const kLatestCodesPage;

// The news page, which opens in the user's own browser: LUCKYCODE_NEWS_URL when it is an http
// or https address with a host, else the placeholder. A value of another form is reported on
// standard error and the placeholder stays.
Text NewsPageUrlFromEnvironment();

}  // namespace luckycode
