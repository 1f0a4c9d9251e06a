// Reading the header lines of an answer.
#include "http/HeaderLines.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "text/DelimitedText.h"
#include "text/UrlParts.h"

namespace luckycode {
namespace {

// Splits the raw header block of an answer into values and interprets the ones the HTTP layer acts
// on. HeaderValues does the splitting; the Set-Cookie, Retry-After and Location readers go through
// it, while ReceivedCookies, ReadStrictTransport and ReadRetryAfter work on values already taken
// out. No state is kept between calls. Input that cannot be read gives an empty result or none.
Text TrimSpaces(const Text& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == Text::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The longest Retry-After taken, in seconds; a longer one means the same.
constexpr long long kLongestRetryAfter = 1LL << 31;

// An empty text is not a number, and neither is one with a sign, so std::stoll further down gets
// at least one digit and nothing else.
bool AllDigits(const Text& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == Text::npos;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The values of the lines named `name` in the last answer; a bare CR is kept or read as a space.
std::vector<Text> Values(const Text& rawHeaders, const Text& name, bool keepBareCr) {
    std::vector<Text> values;
    size_t pos = 0;
    while (pos < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', pos);
        if (end == Text::npos) end = rawHeaders.size();
        Text line = rawHeaders.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A bare CR ends nothing: it stands for a space (RFC 9112 §2.2).
        if (!keepBareCr) std::replace(line.begin(), line.end(), '\r', ' ');
        pos = end + 1;
        // A status line starts the next answer's block: an earlier answer's lines do not count.
        if (line.compare(0, 5, "HTTP/") == 0) {
            values.clear();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == Text::npos || !EqualsIgnoringCase(TrimSpaces(line.substr(0, colon)), name))
            continue;
        values.push_back(TrimSpaces(line.substr(colon + 1)));
    }
    return values;
}

}  // namespace

std::vector<Text> HeaderValues(const Text& rawHeaders, const Text& name) {
    return Values(rawHeaders, name, false);
}

std::vector<Text> SetCookieValues(const Text& rawHeaders) {
    // RFC 9112 §2.2 also allows taking the element as invalid, which is what a cookie needs: a
    // CR read as a space would turn "a=1\rX: 2" into a cookie the service never meant to set.
    return Values(rawHeaders, "Set-Cookie", true);
}

bool HoldsControlCharacter(const Text& setCookieValue) {
    return std::any_of(setCookieValue.begin(), setCookieValue.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

Text ReceivedCookies(const std::vector<Text>& setCookieValues) {
    Text received;
    for (const Text& value : setCookieValues)
        if (!HoldsControlCharacter(value)) received += TextBefore(value, ";") + ";";
    return received;
}

std::optional<StrictTransport> ReadStrictTransport(const Text& value) {
    StrictTransport policy;
    bool sawMaxAge = false;
    size_t pos = 0;
    // With <=, an empty value or a trailing ";" gives one more round with an empty directive,
    // which is skipped.
    while (pos <= value.size()) {
        size_t end = value.find(';', pos);
        if (end == Text::npos) end = value.size();
        const Text directive = TrimSpaces(value.substr(pos, end - pos));
        pos = end + 1;
        if (directive.empty()) continue;
        const size_t equals = directive.find('=');
        // Without "=", equals is npos and substr takes the whole directive as the name, as
        // includeSubDomains needs.
        const Text name = TrimSpaces(directive.substr(0, equals));
        if (EqualsIgnoringCase(name, "max-age")) {
            if (sawMaxAge || equals == Text::npos) return std::nullopt;
            sawMaxAge = true;
            Text seconds = TrimSpaces(directive.substr(equals + 1));
            // The length test keeps a single quote mark from serving as both the opening and the
            // closing one.
            if (seconds.size() >= 2 && seconds.front() == '"' && seconds.back() == '"')
                seconds = seconds.substr(1, seconds.size() - 2);
            if (!AllDigits(seconds)) return std::nullopt;
            // Beyond ten years every value means the same, and the sum with a clock stays small.
            policy.maxAgeSeconds = seconds.size() > 12 ? 999999999999LL : std::stoll(seconds);
        } else if (EqualsIgnoringCase(name, "includeSubDomains")) {
            // The flag doubles as the record that the directive was seen, so a second one voids
            // the whole value.
            if (policy.includeSubDomains || equals != Text::npos) return std::nullopt;
            policy.includeSubDomains = true;
        }
    }
    if (!sawMaxAge) return std::nullopt;
    return policy;
}

std::optional<std::chrono::milliseconds> ReadRetryAfter(const Text& value,
                                                        std::chrono::system_clock::time_point now) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const Text trimmed = TrimSpaces(value);
    if (AllDigits(trimmed)) {
        const long long count = trimmed.size() > 10 ? kLongestRetryAfter : std::stoll(trimmed);
        return milliseconds(std::min(count, kLongestRetryAfter) * 1000);
    }
    // libcurl reads all three date forms HTTP allows, each in GMT.
    if (trimmed.empty() || trimmed.front() == '-') return std::nullopt;
    const time_t date = curl_getdate(trimmed.c_str(), nullptr);
    if (date == -1) return std::nullopt;
    // Compared in seconds first: a date some 292 years ahead does not fit the clock's
    // nanoseconds, and is the longest wait there is all the same.
    const long long nowSeconds = std::chrono::floor<seconds>(now.time_since_epoch()).count();
    if (static_cast<long long>(date) - nowSeconds > kLongestRetryAfter)
        return milliseconds(kLongestRetryAfter * 1000);
    const auto at = std::chrono::system_clock::from_time_t(date);
    return std::max(std::chrono::duration_cast<milliseconds>(at - now), milliseconds(0));
}

std::optional<std::chrono::milliseconds> RetryAfterOf(const Text& rawHeaders,
                                                      std::chrono::system_clock::time_point now) {
    const std::vector<Text> values = HeaderValues(rawHeaders, "Retry-After");
    if (values.empty()) return std::nullopt;
    // Only the last line is tried: when it is unreadable, an earlier readable one is not used
    // instead.
    return ReadRetryAfter(values.back(), now);
}

Text RedirectTarget(const Text& rawHeaders, const Text& requestUrl) {
    const std::vector<Text> locations = HeaderValues(rawHeaders, "Location");
    if (locations.empty() || locations.front().empty()) return {};
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // A relative Location is resolved against the address the request went to.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, requestUrl.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, EncodeRequestUrl(locations.front()).c_str(),
                     CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    // curl_url_get allocates this string, and it must go back through curl_free, after the encoded
    // text has been built from it.
    char* written = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &written, 0) != CURLUE_OK || !written) return {};
    // libcurl decodes a percent-encoded host: encoded again, the address stays fit for a
    // request line.
    Text target = EncodeRequestUrl(written);
    curl_free(written);
    return target;
}

}  // namespace luckycode
