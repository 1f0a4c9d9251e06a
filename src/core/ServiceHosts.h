// The promotion's three service hosts.
#pragma once

#include "text/Text.h"

namespace luckycode {

struct ServiceHosts {
    Text promotionHost;  // the live page the browser opens
    Text activityHost;   // the redemption endpoint
    Text drawHost;       // the draw endpoint

    // The built-in placeholders, each replaced by LUCKYCODE_PROMOTION_HOST,
    // LUCKYCODE_ACTIVITY_HOST or LUCKYCODE_DRAW_HOST ("host" or "host:port") when set.
    static ServiceHosts FromEnvironment();
    // The built-in placeholders alone.
    static ServiceHosts Defaults();

    Text LivePageUrl() const;  // "http://" + promotion host + "/radu/s5/live.html"
};

}  // namespace luckycode
