// The hosts known to speak https, so that nothing secret goes to them over plain http.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "text/Text.h"

namespace luckycode {

struct ServiceHosts;

// A host is known to speak https when the user named it with https:// (for all its ports),
// when it redirected a plain-http request on one port to the same address on https (an
// upgrade, for that port), or when it sent Strict-Transport-Security over https (for the host
// and, with includeSubDomains, its subdomains). Known hosts are kept in memory for the life of
// the stack and never written anywhere. Thread-safe.
//
// The https port of a host is the one an upgrade from that port named, else the one the user
// named, else 443: a host's plain port is never used for TLS.
class HttpsHosts {
public:
    using Clock = std::chrono::steady_clock;

    // Each of `hosts` given with https:// makes its host https on the port it names.
    void NoteServiceHosts(const ServiceHosts& hosts);
    // `host` is https on `httpsPort` for every plain port.
    void NoteNamedHttps(const Text& host, int httpsPort);
    // `host` redirected a plain-http request on `plainPort` to https on `httpsPort`.
    void NoteUpgrade(const Text& host, int plainPort, int httpsPort);

    // A Strict-Transport-Security value that `host` sent over https, read as RFC 6797 says:
    // "max-age=0" forgets the host; a value to be ignored, or an IP-address host, changes nothing.
    void NoteStrictTransport(const Text& host, const Text& headerValue,
                             Clock::time_point now = Clock::now());

    // `url` on https when its host (and port) is known, else `url` unchanged. An https URL, or
    // one that is not http at all, comes back unchanged.
    Text Upgrade(const Text& url, Clock::time_point now = Clock::now()) const;

    // `url` moved to https on the host's https port, known or not; an https URL, or one that is
    // not http at all, comes back unchanged.
    Text OnHttps(const Text& url) const;

    // Whether anything makes `host` https (on some port).
    bool IsKnown(const Text& host, Clock::time_point now = Clock::now()) const;

private:
    struct Strict {
        Clock::time_point until;
        bool includeSubDomains = false;
    };
    bool CoversLocked(const Text& host, int plainPort, Clock::time_point now) const;
    int HttpsPortLocked(const Text& host, int plainPort) const;

    mutable std::mutex m_mutex;
    std::map<Text, int> m_named;                     // host -> https port
    std::map<std::pair<Text, int>, int> m_upgrades;  // (host, plain port) -> https port
    std::map<Text, Strict> m_strict;
};

// The address a request of the session shown at `pageAddress` goes to: `url` on https (on the
// host's https port) when the page is https, as its own scripts could not call plain http and
// the session's token must not travel in the clear; else `url` unchanged.
Text ServiceUrlFor(const HttpsHosts& hosts, const Text& pageAddress, const Text& url);

// Whether a redirect from `from` to `to` only moves the same request to https: same host and the
// same path and query, from http to https.
bool IsHttpsUpgrade(const Text& from, const Text& to);

}  // namespace luckycode
