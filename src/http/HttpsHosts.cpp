// Hosts known to speak https: named by the user, learned from upgrade redirects and
// Strict-Transport-Security.
#include "http/HttpsHosts.h"

#include <curl/curl.h>

#include <QHostAddress>
#include <QString>
#include <memory>

#include "core/ServiceHosts.h"
#include "http/HeaderLines.h"
#include "text/UrlParts.h"

namespace luckycode {
namespace {

// Lets a std::unique_ptr own the URL handle, so each early return in WithHttps frees it.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// `url` with scheme https and `port`; empty when libcurl cannot read the URL.
Text WithHttps(const Text& url, int port) {
    std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    // Parsing the whole URL first fills in every part, so host, path and query survive when only
    // scheme and port are replaced below.
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    curl_url_set(parts.get(), CURLUPART_SCHEME, "https", 0);
    // The default port is left out of the URL, as a browser writes it.
    const std::string portText = std::to_string(port);
    curl_url_set(parts.get(), CURLUPART_PORT, port == 443 ? nullptr : portText.c_str(), 0);
    char* written = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &written, 0) != CURLUE_OK || !written) return {};
    // libcurl allocated `written`, so the text is copied before curl_free releases it.
    Text result(written);
    curl_free(written);
    return result;
}

bool IsPort(int port) {
    return port > 0 && port <= 65535;
}

// Whether `host` is an IPv4 or IPv6 address rather than a name.
bool IsIpAddress(const Text& host) {
    // QHostAddress reads IPv6 without the brackets a URL puts around it, so "[::1]" is tested as
    // "::1".
    Text bare = host;
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    return !bare.empty() && !QHostAddress(QString::fromLatin1(bare)).isNull();
}

}  // namespace

// Takes no lock here: NoteNamedHttps locks m_mutex for each host, and std::mutex must not be
// locked twice by one thread.
void HttpsHosts::NoteServiceHosts(const ServiceHosts& hosts) {
    for (const HostRole& role : ServiceHosts::Roles()) {
        const Text& host = hosts.Host(role);
        if (!ServiceHosts::IsHttps(host)) continue;
        const Text origin = ServiceHosts::Origin(host);
        NoteNamedHttps(UrlHost(origin), UrlPort(origin));
    }
}

void HttpsHosts::NoteNamedHttps(const Text& host, int httpsPort) {
    if (host.empty() || !IsPort(httpsPort)) return;
    std::lock_guard lock(m_mutex);
    m_named[LowerText(host)] = httpsPort;
}

void HttpsHosts::NoteUpgrade(const Text& host, int plainPort, int httpsPort) {
    if (host.empty() || !IsPort(plainPort) || !IsPort(httpsPort)) return;
    std::lock_guard lock(m_mutex);
    // The plain port is part of the key, so an upgrade seen on port 8080 says nothing about port
    // 80 of the same host.
    m_upgrades[{LowerText(host), plainPort}] = httpsPort;
}

void HttpsHosts::NoteStrictTransport(const Text& host, const Text& headerValue,
                                     Clock::time_point now) {
    // RFC 6797 §8.1: a policy that came from an IP address is not noted.
    if (host.empty() || IsIpAddress(host)) return;
    const std::optional<StrictTransport> policy = ReadStrictTransport(headerValue);
    if (!policy) return;
    std::lock_guard lock(m_mutex);
    if (policy->maxAgeSeconds == 0) {
        m_strict.erase(LowerText(host));
        return;
    }
    // The newest header replaces the whole entry, so one without includeSubDomains also ends the
    // cover of the subdomains. The expiry is a steady_clock time, which changes to the system's
    // date do not move.
    m_strict[LowerText(host)] = {now + std::chrono::seconds(policy->maxAgeSeconds),
                                 policy->includeSubDomains};
}

// The caller holds m_mutex and passes `host` in lower case, as the keys are stored. Expired
// policies stay in the map and are merely passed over.
bool HttpsHosts::CoversLocked(const Text& host, int plainPort, Clock::time_point now) const {
    if (m_named.count(host) || m_upgrades.count({host, plainPort})) return true;
    const auto own = m_strict.find(host);
    if (own != m_strict.end() && own->second.until > now) return true;
    // A parent domain's Strict-Transport-Security with includeSubDomains covers this host.
    for (size_t dot = host.find('.'); dot != Text::npos; dot = host.find('.', dot + 1)) {
        // For "a.b.example.com" this tries "b.example.com", "example.com" and "com". A parent that
        // has expired or lacks includeSubDomains does not end the walk, since one further up may
        // still cover the host.
        const auto parent = m_strict.find(host.substr(dot + 1));
        if (parent != m_strict.end() && parent->second.includeSubDomains &&
            parent->second.until > now)
            return true;
    }
    return false;
}

// The caller holds m_mutex. With 8443 named by the user and an upgrade noted from 8080 to 9443,
// plain port 8080 gives 9443 and port 80 gives 8443.
int HttpsHosts::HttpsPortLocked(const Text& host, int plainPort) const {
    if (const auto upgrade = m_upgrades.find({host, plainPort}); upgrade != m_upgrades.end())
        return upgrade->second;
    if (const auto named = m_named.find(host); named != m_named.end()) return named->second;
    return 443;
}

Text HttpsHosts::Upgrade(const Text& url, Clock::time_point now) const {
    if (!StartsWithIgnoringCase(url, "http://")) return url;
    const Text host = UrlHost(url);
    const int port = UrlPort(url);
    int httpsPort = 0;
    {
        // One lock spans both lookups, so the port comes from the same state that covered the
        // host; it is released before libcurl rewrites the URL.
        std::lock_guard lock(m_mutex);
        if (!CoversLocked(host, port, now)) return url;
        httpsPort = HttpsPortLocked(host, port);
    }
    const Text upgraded = WithHttps(url, httpsPort);
    return upgraded.empty() ? url : upgraded;
}

Text HttpsHosts::OnHttps(const Text& url) const {
    if (!StartsWithIgnoringCase(url, "http://")) return url;
    int httpsPort = 0;
    {
        std::lock_guard lock(m_mutex);
        // CoversLocked is not asked here, so a host nobody noted gets 443.
        httpsPort = HttpsPortLocked(UrlHost(url), UrlPort(url));
    }
    const Text moved = WithHttps(url, httpsPort);
    return moved.empty() ? url : moved;
}

bool HttpsHosts::IsKnown(const Text& host, Clock::time_point now) const {
    const Text key = LowerText(host);
    std::lock_guard lock(m_mutex);
    // Port 80 stands in for any port: named hosts and policies ignore it, and upgrades noted on
    // other ports are found by the loop below.
    if (CoversLocked(key, 80, now)) return true;
    for (const auto& [hostAndPort, httpsPort] : m_upgrades)
        if (hostAndPort.first == key) return true;
    return false;
}

Text ServiceUrlFor(const HttpsHosts& hosts, const Text& pageAddress, const Text& url) {
    return StartsWithIgnoringCase(pageAddress, "https://") ? hosts.OnHttps(url) : url;
}

bool IsHttpsUpgrade(const Text& from, const Text& to) {
    return StartsWithIgnoringCase(from, "http://") && StartsWithIgnoringCase(to, "https://") &&
           UrlHost(from) == UrlHost(to) && UrlPath(from) == UrlPath(to);
}

}  // namespace luckycode
