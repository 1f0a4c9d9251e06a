// The service hosts: built-in placeholders, replaceable from the environment.
#include "core/ServiceHosts.h"

#include <QString>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace luckycode {

namespace {

// The hosts, stated once: Defaults, HostVariables::Read and every reader of Roles() go by this.
constexpr HostRole kRoles[] = {
    {"promotion", &ServiceHosts::promotionHost, "LUCKYCODE_PROMOTION_HOST",
     "promotion.example.invalid"},
    {"activity", &ServiceHosts::activityHost, "LUCKYCODE_ACTIVITY_HOST",
     "activity.example.invalid"},
    {"draw", &ServiceHosts::drawHost, "LUCKYCODE_DRAW_HOST", "draw.example.invalid"},
};
// A host field without its row would be left out of the environment and the notices silently.
static_assert(sizeof(ServiceHosts) == std::size(kRoles) * sizeof(Text),
              "each field of ServiceHosts has one row in kRoles");

// Chooses the three service hosts and builds origins from them. FromEnvironment starts from the
// defaults and lets Override replace each host whose variable passes IsAccepted, which strips a
// scheme and checks the rest. These are arrays, not pointers, so that sizeof less one gives the
// prefix length: 7 and 8.
const char kHttp[] = "http://";
const char kHttps[] = "https://";

bool StartsWith(const Text& text, const Text& prefix) {
    // A text shorter than the prefix compares as unequal, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The fault of an authority, "host" or "host:port" alone: a host value goes into URLs as it is,
// so anything else could change the path or the scheme of every request.
HostValueFault AuthorityFault(const Text& authority) {
    const auto colon = authority.find(':');
    const Text host = authority.substr(0, colon);
    if (host.empty()) return HostValueFault::Host;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return HostValueFault::Host;
    }
    if (colon == Text::npos) return HostValueFault::None;
    const Text port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return HostValueFault::Port;
    for (unsigned char c : port)
        if (c < '0' || c > '9') return HostValueFault::Port;
    const int number = std::atoi(port.c_str());
    return number > 0 && number <= 65535 ? HostValueFault::None : HostValueFault::Port;
}

void Override(Text& host, const HostRole& role, std::vector<RefusedHostValue>& refused) {
    const char* value = std::getenv(role.variable);
    if (value == nullptr || *value == '\0') return;
    HostValueFault fault = HostValueFault::None;
    const Text taken = ServiceHosts::HostOfValue(value, fault);
    if (fault == HostValueFault::None) {
        host = taken;
        return;
    }
    refused.push_back({&role, value, fault});
    std::fprintf(stderr,
                 "luckycode: %s is not one of host, host:port, http://host[:port] or "
                 "https://host[:port]; using %s\n",
                 role.variable, host.c_str());
}

}  // namespace

std::span<const HostRole> ServiceHosts::Roles() {
    return kRoles;
}

Text ServiceHosts::HostOfValue(const Text& value, HostValueFault& fault) {
    const auto schemeEnd = value.find("://");
    if (schemeEnd != Text::npos && !StartsWith(value, kHttp) && !StartsWith(value, kHttps)) {
        fault = HostValueFault::Scheme;
        return Text();
    }
    const Text scheme = schemeEnd == Text::npos ? Text() : value.substr(0, schemeEnd + 3);
    Text authority = value.substr(scheme.size());
    // Copied from an address bar, an origin ends in "/"; that one path is the same address.
    if (!authority.empty() && authority.back() == '/') authority.pop_back();
    fault = authority.find_first_of("/?#") != Text::npos ? HostValueFault::Path
                                                         : AuthorityFault(authority);
    return fault == HostValueFault::None ? scheme + authority : Text();
}

Text ServiceHosts::Origin(const Text& host) {
    if (StartsWith(host, kHttp) || StartsWith(host, kHttps)) return host;
    return kHttp + host;
}

bool ServiceHosts::IsHttps(const Text& host) {
    return StartsWith(host, kHttps);
}

ServiceHosts ServiceHosts::Defaults() {
    ServiceHosts hosts;
    for (const HostRole& role : kRoles) hosts.Host(role) = role.placeholder;
    return hosts;
}

HostVariables HostVariables::Read() {
    HostVariables read{ServiceHosts::Defaults(), {}};
    for (const HostRole& role : kRoles) Override(read.hosts.Host(role), role, read.refused);
    return read;
}

Text ServiceHosts::LivePageUrl() const {
    return Origin(promotionHost) + "/radu/s5/live.html";
}

const char* const kLatestCodesPage = "http://news.example.invalid/radu/latest-codes.html";

Text NewsPageUrlFromEnvironment() {
    const char* value = std::getenv("LUCKYCODE_NEWS_URL");
    if (value == nullptr || *value == '\0') return kLatestCodesPage;
    const QUrl url(QString::fromLocal8Bit(value), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url.toEncoded().toStdString();
    std::fprintf(stderr,
                 "luckycode: LUCKYCODE_NEWS_URL is not an http:// or https:// address; using %s\n",
                 kLatestCodesPage);
    return kLatestCodesPage;
}

}  // namespace luckycode
