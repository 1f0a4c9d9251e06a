// The promotion's service hosts, each listed once with its variable and its placeholder.
#pragma once

#include <span>
#include <vector>

#include "text/Text.h"

namespace luckycode {

struct HostRole;

// Why a host variable's value is not taken.
enum class HostValueFault {
    None,    // taken
    Scheme,  // a scheme other than "http://" or "https://" (lower case)
    Path,    // something after the host and port other than one "/"
    Host,    // no host, or a character that a host name does not hold ("@", a blank)
    Port,    // a port that is not a number from 1 to 65535
};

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

    // The built-in placeholders alone.
    static ServiceHosts Defaults();

    // The host `value` names, as a field holds it: `value` itself, without the one trailing "/"
    // an address bar gives. `fault` says why the value is not one of the accepted forms
    // (HostValueFault::None when it is; the host returned is then empty).
    static Text HostOfValue(const Text& value, HostValueFault& fault);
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

// A host variable set to a value that is not taken; its host keeps the placeholder.
struct RefusedHostValue {
    const HostRole* role;
    Text value;  // as the variable holds it
    HostValueFault fault;
};

// The hosts the environment gives, read once at start, and the values it gave that were not
// taken.
struct HostVariables {
    ServiceHosts hosts;
    std::vector<RefusedHostValue> refused;  // in the order of the hosts' table

    // The built-in placeholders, each replaced by its host's variable (LUCKYCODE_PROMOTION_HOST,
    // ...) when set to a value HostOfValue takes; an empty variable counts as not set. A value
    // that is not taken is also reported on standard error with the accepted forms.
    static HostVariables Read();
};

// The built-in placeholder of the news page that lists the latest codes.
extern const char* const kLatestCodesPage;

// The news page, which opens in the user's own browser: LUCKYCODE_NEWS_URL when it is an http
// or https address with a host, else the placeholder. A value of another form is reported on
// standard error and the placeholder stays.
Text NewsPageUrlFromEnvironment();

}  // namespace luckycode
