// The hosts known to speak https, so that nothing secret goes to them over plain http.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "text/Text.h"

namespace luckycode {

// A host becomes known when it redirects a plain-http request to the same address on https (an
// upgrade), or sends Strict-Transport-Security over https. Known hosts are kept in memory for
// the life of the stack and never written anywhere. Thread-safe.
class HttpsHosts {
public:
    using Clock = std::chrono::steady_clock;

    // `host` redirected to https on `httpsPort`: later plain-http requests to it go there.
    void NoteUpgrade(const Text& host, int httpsPort);

    // A Strict-Transport-Security value that `host` sent over https. "max-age=0" forgets the
    // host; a value without a usable max-age is ignored, as RFC 6797 says.
    void NoteStrictTransport(const Text& host, const Text& headerValue, Clock::time_point now = Clock::now());

    // `url` on https when its host is known, else `url` unchanged. The port becomes the one the
    // upgrade named; under Strict-Transport-Security alone, port 80 (or none) becomes 443 and any
    // other port stays. An https URL, or one that is not http at all, comes back unchanged.
    Text Upgrade(const Text& url, Clock::time_point now = Clock::now()) const;

    bool IsKnown(const Text& host, Clock::time_point now = Clock::now()) const;

private:
    struct Entry {
        int upgradePort = 0;  // the port an upgrade named; 0 when only HSTS made it known
        std::optional<Clock::time_point> strictUntil;
        bool includeSubDomains = false;
    };
    // The port an http URL of `host` (with `port`) goes to over https; 0 when not known.
    int HttpsPortFor(const Text& host, int port, Clock::time_point now) const;

    mutable std::mutex m_mutex;
    std::map<Text, Entry> m_hosts;
};

// Whether a redirect from `from` to `to` only moves the same request to https: same host and the
// same path and query, from http to https.
bool IsHttpsUpgrade(const Text& from, const Text& to);

}  // namespace luckycode
