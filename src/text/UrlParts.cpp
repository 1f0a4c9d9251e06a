// Host, path and port of a URL.
#include "text/UrlParts.h"

#include <cmath>
#include <limits>

namespace luckycode {
namespace {

struct UrlSplit {
    bool https = false;
    Text authority;  // user info, host and port
    Text rest;       // from the first "/", "?" or "#" after the authority to the end
};

UrlSplit SplitUrl(const Text& url) {
    UrlSplit split;
    size_t from = 0;
    if (StartsWithIgnoringCase(url, "https://")) {
        split.https = true;
        from = 8;
    } else if (StartsWithIgnoringCase(url, "http://")) {
        from = 7;
    }
    size_t end = url.find_first_of("/?#", from);
    if (end == Text::npos) end = url.size();
    split.authority = url.substr(from, end - from);
    split.rest = url.substr(end);
    // User info ends at the last "@" of the authority.
    size_t at = split.authority.rfind('@');
    if (at != Text::npos) split.authority.erase(0, at + 1);
    return split;
}

// Where the port's ":" is in an authority; a bracketed IPv6 literal keeps its own colons.
size_t PortColon(const Text& authority) {
    size_t from = 0;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close != Text::npos) from = close;
    }
    return authority.find(':', from);
}

}  // namespace

Text UrlHost(const Text& url) {
    UrlSplit split = SplitUrl(url);
    return LowerText(split.authority.substr(0, PortColon(split.authority)));
}

Text UrlPath(const Text& url) {
    UrlSplit split = SplitUrl(url);
    if (split.rest.empty()) return "/";
    if (split.rest[0] != '/') return "/" + split.rest;
    return split.rest;
}

int UrlPort(const Text& url) {
    UrlSplit split = SplitUrl(url);
    size_t colon = PortColon(split.authority);
    if (colon == Text::npos) return split.https ? 443 : 80;
    double port = std::trunc(ReadNumber(split.authority.substr(colon + 1)));
    if (!(port > std::numeric_limits<int>::min() && port < std::numeric_limits<int>::max())) {
        return 0;
    }
    return static_cast<int>(port);
}

Text EncodeRequestUrl(const Text& url) {
    static const char hex[] = "0123456789ABCDEF";
    Text out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace luckycode
