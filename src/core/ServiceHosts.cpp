// The service hosts: built-in placeholders, replaceable from the environment.
#include "core/ServiceHosts.h"

#include <cstdio>
#include <cstdlib>

namespace luckycode {

namespace {

// A host value goes into URLs as it is, so only "host" or "host:port" may pass: anything else
// could change the path or the scheme of every request.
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

void Override(Text& host, const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return;
    if (IsHostAndPort(value)) {
        host = value;
    } else {
        std::fprintf(stderr, "luckycode: %s is not a host or host:port; using %s\n", variable,
                     host.c_str());
    }
}

}  // namespace

ServiceHosts ServiceHosts::Defaults() {
    return {"promotion.example.invalid", "activity.example.invalid", "draw.example.invalid"};
}

ServiceHosts ServiceHosts::FromEnvironment() {
    ServiceHosts hosts = Defaults();
    Override(hosts.promotionHost, "LUCKYCODE_PROMOTION_HOST");
    Override(hosts.activityHost, "LUCKYCODE_ACTIVITY_HOST");
    Override(hosts.drawHost, "LUCKYCODE_DRAW_HOST");
    return hosts;
}

Text ServiceHosts::LivePageUrl() const {
    return "http://" + promotionHost + "/radu/s5/live.html";
}

}  // namespace luckycode
