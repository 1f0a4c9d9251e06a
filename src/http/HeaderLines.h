// The one reader of the header lines a service sends: Set-Cookie, Strict-Transport-Security,
// Retry-After and Location.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "text/Text.h"

namespace luckycode {

// Raw response headers are "Name: value" lines ending in "\r\n" (a bare "\n" is taken too);
// after redirects or a "100 Continue" they hold several answers, each starting with its
// status line. Only the last answer's lines count.

// The values of the lines named `name` (ASCII case ignored) in the last answer, in order, each
// without the blanks around it; a bare CR inside a value is read as a space.
std::vector<Text> HeaderValues(const Text& rawHeaders, const Text& name);
// The values of its Set-Cookie lines, a bare CR kept, so that the line is ignored whole
// (HoldsControlCharacter) rather than read with a space in its place.
std::vector<Text> SetCookieValues(const Text& rawHeaders);
// Whether a Set-Cookie value holds a control character other than a tab: such a line is
// ignored whole (RFC 6265bis 5.6), since a line break in a cookie would end the Cookie line of
// a later request early.
bool HoldsControlCharacter(const Text& setCookieValue);
// For each Set-Cookie value without a control character, the text before its first ";" and
// a ";".
Text ReceivedCookies(const std::vector<Text>& setCookieValues);

// A Strict-Transport-Security value as RFC 6797 §6.1 reads it.
struct StrictTransport {
    long long maxAgeSeconds = 0;  // 0 withdraws the host
    bool includeSubDomains = false;
};
// None when the value must be ignored whole: no max-age, a max-age that is not a number of
// seconds, or a directive given twice. Unknown directives are skipped.
std::optional<StrictTransport> ReadStrictTransport(const Text& value);

// A Retry-After value: delay-seconds, or an HTTP-date in any of its three forms (IMF-fixdate,
// RFC 850, asctime) taken against `now`. None when it can be read as neither; a date in the past
// gives 0. Waits are capped at 2^31 seconds, a date further ahead included.
std::optional<std::chrono::milliseconds> ReadRetryAfter(const Text& value,
                                                        std::chrono::system_clock::time_point now);
// The Retry-After of the last answer (its last line when there are several); none without one.
std::optional<std::chrono::milliseconds> RetryAfterOf(const Text& rawHeaders,
                                                      std::chrono::system_clock::time_point now);

// The absolute address the last answer's Location points to, resolved against `requestUrl`,
// every byte that may not stand in a request line written as %XX; empty when there is no
// Location or it cannot be read as a URL.
Text RedirectTarget(const Text& rawHeaders, const Text& requestUrl);

}  // namespace luckycode
