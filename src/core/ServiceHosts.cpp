// The service hosts: built-in placeholders, replaceable from the environment.
#include "core/ServiceHosts.h"

#include <QString>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace luckycode {

namespace {

// The hosts, stated once: Defaults, FromEnvironment and every reader of Roles() go by this.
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

const char kHttp[] = "http://";
const char kHttps[] = "https://";

bool StartsWith(const Text& text, const Text& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "host" or "host:port" alone: a host value goes into URLs as it is, so anything else could
// change the path or the scheme of every request.
bool IsHostAndPort(const Text& value) {
    if (value.empty()) return false;
    const auto colon = value.find(':');
    const Text host = value.substr(0, colon);
    if (host.empty()) return false;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    if (colon == Text::npos) return true;
    const Text port = value.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (c < '0' || c > '9') return false;
    return std::atoi(port.c_str()) > 0 && std::atoi(port.c_str()) <= 65535;
}

// The authority of a value, without its scheme.
Text Authority(const Text& value) {
    if (StartsWith(value, kHttps)) return value.substr(sizeof kHttps - 1);
    if (StartsWith(value, kHttp)) return value.substr(sizeof kHttp - 1);
    return value;
}

void Override(Text& host, const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return;
    if (ServiceHosts::IsAccepted(value)) {
        host = value;
    } else {
        std::fprintf(stderr,
                     "luckycode: %s is not one of host, host:port, http://host[:port] or "
                     "https://host[:port]; using %s\n",
                     variable, host.c_str());
    }
}

}  // namespace

std::span<const HostRole> ServiceHosts::Roles() {
    return kRoles;
}

bool ServiceHosts::IsAccepted(const Text& value) {
    return IsHostAndPort(Authority(value));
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

ServiceHosts ServiceHosts::FromEnvironment() {
    ServiceHosts hosts = Defaults();
    for (const HostRole& role : kRoles) Override(hosts.Host(role), role.variable);
    return hosts;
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
