// Small text helpers of the simulated service: JSON and HTML escaping, percent-encoding, forms.
#include "promo-sim/SimText.h"

#include <cstdint>
#include <cstdlib>

#include "promo-sim/PromoSim.h"

namespace promosim {

namespace {

// Converts text between raw bytes, UTF-16, JSON, HTML and percent-encoded forms, and picks values
// out of forms and Cookie headers. The functions share no mutable state; each builds its result
// from its arguments alone. DecodeUtf8At is the single judge of what valid UTF-8 is:
// JsonEscapeBytes asks it directly, while JsonEscapeLowerU and ExpectedGtk reach it through
// Utf8ToUtf16. Form text goes through SplitPairs first and PercentDecode second, which
// DecodedPairs combines.
constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Length of the valid UTF-8 sequence at `pos` and its code point; 0 when invalid.
size_t DecodeUtf8At(std::string_view s, size_t pos, char32_t& cp) {
    // The caller must pass a `pos` inside `s`. The byte is made unsigned so that values from 0x80
    // up compare as positive numbers.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // `min` is the smallest code point that needs this length. The bytes C0 80 would give 0,
        // which is below 0x80, so the check at the end refuses them.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (pos + len > s.size()) return 0;
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E4 BB 8A goes from 0x4 to 0x13B to 0x4ECA.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Writes just the low 16 bits, four at a time from the top, so callers pass a UTF-16 unit or a
// byte, not a code point above U+FFFF.
void AppendU(std::string& out, unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexLower[(unit >> shift) & 0xF];
}

// Escapes for the ASCII bytes JSON does not allow raw; false when `c` may stay as it is.
bool AppendAsciiEscape(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return true;
        case '\\':
            out += "\\\\";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            if (c < 0x20 || c == 0x7F) {
                AppendU(out, c);
                return true;
            }
            return false;
    }
}

}  // namespace

std::string JsonEscapeLowerU(std::string_view utf8) {
    std::string out;
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        if (unit < 0x80) {
            if (!AppendAsciiEscape(out, static_cast<unsigned char>(unit)))
                out += static_cast<char>(unit);
        } else {
            AppendU(out, unit);
        }
    }
    return out;
}

std::string JsonEscapeBytes(std::string_view bytes) {
    std::string out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c < 0x80) {
            if (!AppendAsciiEscape(out, c)) out += static_cast<char>(c);
            ++pos;
            continue;
        }
        char32_t cp = 0;
        const size_t len = DecodeUtf8At(bytes, pos, cp);
        if (len == 0) {
            AppendU(out, c);
            ++pos;
        } else {
            out.append(bytes.substr(pos, len));
            pos += len;
        }
    }
    return out;
}

std::string PercentEncodeUpper(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Unsigned, because the shift below must give a table index from 0 to 15; 0xE4 becomes
        // %E4.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHexUpper[c >> 4];
            out += kHexUpper[c & 0xF];
        }
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            // The input is read once and the output is not scanned again, so text that already
            // holds "&lt;" becomes "&amp;lt;".
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool IsUtf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8At(bytes, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        size_t len = DecodeUtf8At(utf8, pos, cp);
        if (len == 0) {
            // One replacement for each bad byte: E4 BB followed by "A" gives U+FFFD twice, then
            // "A".
            cp = 0xFFFD;
            len = 1;
        }
        pos += len;
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its top ten bits, 0x3D, give D83D and its low ten,
            // 0x200, give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> SplitPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Without this, empty text would give one pair with an empty name.
    if (text.empty()) return pairs;
    size_t start = 0;
    while (true) {
        const size_t amp = text.find('&', start);
        const std::string_view item = text.substr(
            start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            // An item without "=" is a name with an empty value, so "a=1&&b" gives three pairs,
            // the middle one empty.
            pairs.emplace_back(std::string(item), std::string());
        } else {
            pairs.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return pairs;
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The length test comes first, so a "%" or "%4" at the end is copied without reading past
        // the text.
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Decoded output is not decoded again: "%2541" becomes "%41".
            i += 2;
        } else {
            out += plusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> DecodedPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs = SplitPairs(text);
    for (auto& [name, value] : pairs) {
        // Decoding after the split keeps an encoded "&" or "=" inside its value.
        name = PercentDecode(name, true);
        value = PercentDecode(value, true);
    }
    return pairs;
}

std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::string_view key) {
    for (const auto& [name, value] : pairs)
        if (name == key) return value;
    // A missing key and a key with an empty value look the same to the caller.
    return {};
}

std::string CookieValue(std::string_view cookieHeader, std::string_view name) {
    size_t start = 0;
    while (start < cookieHeader.size()) {
        size_t end = cookieHeader.find(';', start);
        if (end == std::string_view::npos) end = cookieHeader.size();
        std::string_view pair = cookieHeader.substr(start, end - start);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t'))
            pair.remove_prefix(1);
        const size_t eq = pair.find('=');
        // Names must match exactly, case included; an item without "=" is passed over.
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            std::string_view value = pair.substr(eq + 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return std::string(value);
        }
        start = end + 1;
    }
    return {};
}

bool IsFractionText(const std::string& text) {
    // strtod alone would also take blanks, signs, hex, "inf" and "nan".
    if (text.empty()) return false;
    for (char c : text) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
        if (!allowed) return false;
    }
    // With a sign refused in front, "+" and "-" can count only in an exponent.
    if (text.front() != '.' && (text.front() < '0' || text.front() > '9')) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod must use up the whole text, which refuses "0.5.1", "1e" and a lone ".".
    return end == text.c_str() + text.size() && value >= 0.0 && value < 1.0;
}

std::string ExpectedGtk(const std::string& skey) {
    uint32_t hash = 5381;
    // Unsigned arithmetic wraps at 32 bits by definition. For "a" the sum is 5381 * 33 + 97 =
    // 177670; an empty key leaves 5381.
    for (char16_t unit : Utf8ToUtf16(skey)) hash = hash * 33u + unit;
    return std::to_string(hash & 0x7FFFFFFFu);
}

}  // namespace promosim
