// The promotion's service hosts, each listed once with its variable and its placeholder.
#pragma once

#include <span>

#include "text/Text.h"

namespace luckycode {

struct HostRole;

// Each host is "host" or "host:port", plain http, or either with "http://" or "https://" in
// front (lower case); nothing after the authority.
struct ServiceHosts {
    Text promotionHost;  // the live page the browser opens
    Text activityHost;   // the redemption endpoint
    Text drawHost;       // the draw endpoint

    // Every host, one row each, in the order of the fields: a new host is a field above and a
    // row of the table in ServiceHosts.cpp.
    static std::span<const HostRole> Roles();
    // The field `role` names.
    Text& Host(const HostRole& role);
    const Text& Host(const HostRole& role) const;

    // The built-in placeholders, each replaced by its host's variable (LUCKYCODE_PROMOTION_HOST,
    // ...) when set to an accepted value; a value that is not accepted is reported on standard
    // error with the accepted forms.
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

// One service host: the field that holds it, the environment variable that replaces it and its
// built-in placeholder.
struct HostRole {
    const char* name;  // "promotion", "activity", "draw"
    Text ServiceHosts::*field;
    const char* variable;     // "LUCKYCODE_PROMOTION_HOST", ...
    const char* placeholder;  // under the reserved .invalid domain, so it never resolves
};

inline Text& ServiceHosts::Host(const HostRole& role) {
    return this->*role.field;
}

inline const Text& ServiceHosts::Host(const HostRole& role) const {
    return this->*role.field;
}

// The built-in placeholder of the news page that lists the latest codes.
extern const char* const kLatestCodesPage;

// The news page, which opens in the user's own browser: LUCKYCODE_NEWS_URL when it is an http
// or https address with a host, else the placeholder. A value of another form is reported on
// standard error and the placeholder stays.
Text NewsPageUrlFromEnvironment();

}  // namespace luckycode
