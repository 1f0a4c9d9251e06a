// Text primitives over GBK byte strings: search, case folding, pieces, numbers.
#include "text/Text.h"

#include <charconv>
#include <cstddef>
#include <limits>

namespace luckycode {
namespace {

// Byte length of the character that starts at `i`: a lead byte of 0x80 or above takes its
// trail byte along, unless it is the very last byte.
size_t CharLength(const Text& text, size_t i) {
    return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares `what` with `source` at byte `i`. Folding touches only single-byte characters of
// `what`: the bytes of a two-byte character must be equal, even where they look like letters.
bool MatchesAt(const Text& source, size_t i, const Text& what, bool ignoreCase) {
    if (source.size() - i < what.size()) return false;
    for (size_t k = 0; k < what.size(); ++k) {
        char a = source[i + k];
        char b = what[k];
        if (ignoreCase && static_cast<unsigned char>(b) < 0x80) {
            if (FoldAscii(a) != FoldAscii(b)) return false;
            continue;
        }
        if (a != b) return false;
        if (static_cast<unsigned char>(b) >= 0x80 && k + 1 < what.size()) {
            ++k;
            if (source[i + k] != what[k]) return false;
        }
    }
    return true;
}

// Applies `change` to the single-byte characters only.
template <typename Change>
Text ChangeAscii(const Text& text, Change change) {
    Text result = text;
    for (size_t i = 0; i < result.size(); i += CharLength(result, i)) {
        result[i] = change(result[i]);
    }
    return result;
}

// A1 A1 is GBK's full-width space.
bool IsBlankAt(const Text& text, size_t i) {
    return text[i] == ' ' || (text.compare(i, 2, "\xA1\xA1") == 0);
}

}  // namespace

Text AsText(const Bytes& bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

Text AsText(Bytes&& bytes) {
    const size_t zero = bytes.find('\0');
    if (zero != Bytes::npos) bytes.resize(zero);
    return std::move(bytes);
}

int FindText(const Text& source, const Text& what, int start, bool ignoreCase) {
    size_t i = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (i >= source.size()) return -1;
    if (what.empty()) return 1;
    // The scan steps character by character from `start`, which is taken as a boundary.
    for (; i < source.size(); i += CharLength(source, i)) {
        if (MatchesAt(source, i, what, ignoreCase)) return static_cast<int>(i + 1);
    }
    return -1;
}

Text UpperText(const Text& text) {
    return ChangeAscii(
        text, [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
}

Text LowerText(const Text& text) {
    return ChangeAscii(text, FoldAscii);
}

bool EqualsIgnoringCase(const Text& a, const Text& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool StartsWithIgnoringCase(const Text& text, const Text& prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

Text LeftText(const Text& text, int n) {
    if (n <= 0) return {};
    return text.substr(0, static_cast<size_t>(n));
}

Text RightText(const Text& text, int n) {
    if (n <= 0) return {};
    size_t count = static_cast<size_t>(n);
    return count >= text.size() ? text : text.substr(text.size() - count);
}

Text MidText(const Text& text, int start, int n) {
    if (n <= 0) return {};
    size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (from >= text.size()) return {};
    return text.substr(from, static_cast<size_t>(n));
}

Text ReplaceText(const Text& text, const Text& from, const Text& to) {
    if (from.empty()) return text;
    Text result;
    size_t copied = 0;  // text before this offset is already in `result`
    for (size_t i = 0; i < text.size();) {
        if (text[i] == from[0] && text.compare(i, from.size(), from) == 0) {
            result.append(text, copied, i - copied);
            result += to;
            i += from.size();
            copied = i;
        } else {
            i += CharLength(text, i);
        }
    }
    if (copied == 0) return text;
    result.append(text, copied, Text::npos);
    return result;
}

Text TrimBlanks(const Text& text) {
    size_t begin = 0;
    size_t end = 0;  // one past the last character that is not blank
    bool leading = true;
    for (size_t i = 0; i < text.size();) {
        size_t len = CharLength(text, i);
        bool blank = IsBlankAt(text, i) && (text[i] == ' ' || len == 2);
        if (leading && blank) {
            begin = i + len;
        } else if (!blank) {
            leading = false;
            end = i + len;
        }
        i += len;
    }
    return end > begin ? text.substr(begin, end - begin) : Text();
}

double ReadNumber(const Text& text) {
    size_t i = 0;
    while (i < text.size() && IsBlankAt(text, i)) i += text[i] == ' ' ? 1 : 2;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t digitsStart = i;
    auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    size_t digits = 0;
    while (isDigit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        size_t k = i + 1;
        size_t fraction = 0;
        while (isDigit(k)) ++k, ++fraction;
        if (digits + fraction > 0) {
            i = k;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    // An exponent counts only when digits follow it.
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
            negativeExponent = text[k] == '-';
            ++k;
        }
        if (isDigit(k)) {
            while (isDigit(k)) ++k;
            i = k;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + digitsStart, text.data() + i, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        value = negativeExponent ? 0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

}  // namespace luckycode
