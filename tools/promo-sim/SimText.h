// Small text helpers of the simulated service: JSON and HTML escaping, percent-encoding, forms.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace promosim {

// JSON string body for UTF-8 text: every non-ASCII character becomes a lower-case \uXXXX
// escape (surrogate pairs above U+FFFF), quote, backslash and control bytes are escaped,
// other ASCII stays as it is. Invalid UTF-8 bytes become \ufffd.
std::string JsonEscapeLowerU(std::string_view utf8);

// JSON string body for bytes that are mostly UTF-8 (request log): valid UTF-8 is kept as it
// is, quote, backslash and control bytes are escaped, each invalid byte becomes \u00XX.
std::string JsonEscapeBytes(std::string_view bytes);

// Every byte except ASCII letters, digits and "-_.~" as %XX with upper-case hex digits.
std::string PercentEncodeUpper(std::string_view bytes);

// Text safe to place in HTML content or in a double-quoted attribute.
std::string HtmlEscape(std::string_view text);

// True when `bytes` are UTF-8 throughout: no stray byte, overlong form, surrogate or value past
// U+10FFFF. Empty text is.
bool IsUtf8(std::string_view bytes);

// The UTF-16 code units of UTF-8 text; an invalid byte gives U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// name=value pairs of a form body or query, split at "&" and the first "=", not decoded.
std::vector<std::pair<std::string, std::string>> SplitPairs(std::string_view text);

// %XX escapes decoded (an escape that is not two hex digits stays as it is); with
// `plusIsSpace`, as in a query or a form, "+" is a blank.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

// The pairs of a query or form body, names and values decoded, in order.
std::vector<std::pair<std::string, std::string>> DecodedPairs(std::string_view text);

// The value of the first pair named `key`; empty when there is none.
std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::string_view key);

// The value of cookie `name` in a Cookie header ("a=1; skey=x"); empty when missing.
std::string CookieValue(std::string_view cookieHeader, std::string_view name);

// True for a plain decimal number from 0 to below 1 ("0.25", "0", "01.5E-05").
bool IsFractionText(const std::string& text);

}  // namespace promosim
