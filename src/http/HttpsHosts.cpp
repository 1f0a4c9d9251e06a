// Hosts known to speak https: learned from upgrade redirects and Strict-Transport-Security.
#include "http/HttpsHosts.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "text/UrlParts.h"

namespace luckycode {
namespace {

bool StartsWithIgnoringCase(const Text& text, const char* prefix) {
    const Text wanted(prefix);
    return text.size() >= wanted.size() && LowerText(text.substr(0, wanted.size())) == wanted;
}

Text TrimSpaces(const Text& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == Text::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// `url` with scheme https and `port`; empty when libcurl cannot read the URL.
Text OnHttps(const Text& url, int port) {
    std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    curl_url_set(parts.get(), CURLUPART_SCHEME, "https", 0);
    // The default port is left out of the URL, as a browser writes it.
    const std::string portText = std::to_string(port);
    curl_url_set(parts.get(), CURLUPART_PORT, port == 443 ? nullptr : portText.c_str(), 0);
    char* written = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_URL, &written, 0) != CURLUE_OK || !written) return {};
    Text result(written);
    curl_free(written);
    return result;
}

}  // namespace

void HttpsHosts::NoteUpgrade(const Text& host, int httpsPort) {
    if (host.empty() || httpsPort <= 0 || httpsPort > 65535) return;
    std::lock_guard lock(m_mutex);
    m_hosts[host].upgradePort = httpsPort;
}

void HttpsHosts::NoteStrictTransport(const Text& host, const Text& headerValue,
                                     Clock::time_point now) {
    if (host.empty()) return;
    std::optional<long long> maxAge;
    bool includeSubDomains = false;
    size_t pos = 0;
    while (pos <= headerValue.size()) {
        size_t end = headerValue.find(';', pos);
        if (end == Text::npos) end = headerValue.size();
        const Text directive = TrimSpaces(headerValue.substr(pos, end - pos));
        pos = end + 1;
        const size_t equals = directive.find('=');
        const Text name = LowerText(TrimSpaces(directive.substr(0, equals)));
        if (name == "includesubdomains") {
            includeSubDomains = true;
        } else if (name == "max-age" && equals != Text::npos) {
            Text value = TrimSpaces(directive.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (value.empty() || value.find_first_not_of("0123456789") != Text::npos) return;
            maxAge = std::strtoll(value.c_str(), nullptr, 10);
        }
    }
    if (!maxAge) return;
    std::lock_guard lock(m_mutex);
    if (*maxAge == 0) {
        const auto it = m_hosts.find(host);
        if (it == m_hosts.end()) return;
        it->second.strictUntil.reset();
        if (it->second.upgradePort == 0) m_hosts.erase(it);
        return;
    }
    Entry& entry = m_hosts[host];
    // Capped at ten years so the sum cannot overflow the clock.
    const long long seconds = std::min<long long>(*maxAge, 10LL * 365 * 24 * 3600);
    entry.strictUntil = now + std::chrono::seconds(seconds);
    entry.includeSubDomains = includeSubDomains;
}

int HttpsHosts::HttpsPortFor(const Text& host, int port, Clock::time_point now) const {
    const auto it = m_hosts.find(host);
    if (it != m_hosts.end()) {
        if (it->second.upgradePort > 0) return it->second.upgradePort;
        if (it->second.strictUntil && *it->second.strictUntil > now) return port == 80 ? 443 : port;
    }
    // A parent domain's Strict-Transport-Security with includeSubDomains covers this host.
    for (size_t dot = host.find('.'); dot != Text::npos; dot = host.find('.', dot + 1)) {
        const auto parent = m_hosts.find(host.substr(dot + 1));
        if (parent != m_hosts.end() && parent->second.includeSubDomains &&
            parent->second.strictUntil && *parent->second.strictUntil > now)
            return port == 80 ? 443 : port;
    }
    return 0;
}

Text HttpsHosts::Upgrade(const Text& url, Clock::time_point now) const {
    if (!StartsWithIgnoringCase(url, "http://")) return url;
    int httpsPort = 0;
    {
        std::lock_guard lock(m_mutex);
        httpsPort = HttpsPortFor(UrlHost(url), UrlPort(url), now);
    }
    if (httpsPort == 0) return url;
    const Text upgraded = OnHttps(url, httpsPort);
    return upgraded.empty() ? url : upgraded;
}

bool HttpsHosts::IsKnown(const Text& host, Clock::time_point now) const {
    std::lock_guard lock(m_mutex);
    return HttpsPortFor(host, 80, now) != 0;
}

bool IsHttpsUpgrade(const Text& from, const Text& to) {
    return StartsWithIgnoringCase(from, "http://") && StartsWithIgnoringCase(to, "https://") &&
           UrlHost(from) == UrlHost(to) && UrlPath(from) == UrlPath(to);
}

}  // namespace luckycode
