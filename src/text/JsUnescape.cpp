// The unescaping of server answers as a script's unescape() would do it, without a script engine.
#include "text/JsUnescape.h"

#include <cstdint>
#include <string>

#include "text/CodePages.h"

namespace luckycode {
namespace {

// The two-byte GBK character "’" (U+2019) carries an apostrophe through the literal.
const Text kApostrophePlaceholder = "\xA1\xAF";
const Text kLineEndPlaceholder = "{$}";

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int HexValue(char16_t c) {
    if (c <= u'9') return c - u'0';
    return (c | 0x20) - u'a' + 10;
}

// Reads `count` hexadecimal digits at `at`; -1 when they are not all there.
long ReadHex(const std::u16string& s, size_t at, size_t count) {
    if (at + count > s.size()) return -1;
    long value = 0;
    for (size_t k = at; k < at + count; ++k) {
        if (!IsHexDigit(s[k])) return -1;
        value = value * 16 + HexValue(s[k]);
    }
    return value;
}

void AppendCodePoint(std::u16string& out, uint32_t codePoint) {
    if (codePoint > 0xFFFF) {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
        out += static_cast<char16_t>(codePoint);
    }
}

bool IsOctalDigit(char16_t c) {
    return c >= u'0' && c <= u'7';
}

// Decodes the body of a single-quoted JavaScript string literal by the sloppy-mode rules
// (legacy octal escapes included). False where the statement would not parse. A bare line
// end is kept as it is: a server answer with a lone line feed keeps its message.
bool DecodeStringLiteral(const std::u16string& in, std::u16string& out) {
    out.clear();
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        char16_t c = in[i];
        if (c == u'\'') return false;  // would close the literal early
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= in.size()) return false;  // the backslash would escape the closing quote
        char16_t e = in[i + 1];
        i += 2;
        switch (e) {
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'v':
                out += u'\v';
                break;
            case u'\r':  // line continuation
                if (i < in.size() && in[i] == u'\n') ++i;
                break;
            case u'\n':
            case u'\u2028':
            case u'\u2029':
                break;
            case u'x': {
                long value = ReadHex(in, i, 2);
                if (value < 0) return false;
                out += static_cast<char16_t>(value);
                i += 2;
                break;
            }
            case u'u': {
                if (i < in.size() && in[i] == u'{') {
                    size_t close = in.find(u'}', i + 1);
                    if (close == std::u16string::npos || close == i + 1) return false;
                    uint32_t value = 0;
                    for (size_t k = i + 1; k < close; ++k) {
                        if (!IsHexDigit(in[k])) return false;
                        value = value * 16 + static_cast<uint32_t>(HexValue(in[k]));
                        if (value > 0x10FFFF) return false;
                    }
                    AppendCodePoint(out, value);
                    i = close + 1;
                } else {
                    long value = ReadHex(in, i, 4);
                    if (value < 0) return false;
                    out += static_cast<char16_t>(value);
                    i += 4;
                }
                break;
            }
            default:
                if (IsOctalDigit(e)) {
                    // \0-\377: three digits at most when the first is 0-3, else two.
                    unsigned value = e - u'0';
                    size_t maxMore = e <= u'3' ? 2 : 1;
                    for (size_t k = 0; k < maxMore && i < in.size() && IsOctalDigit(in[i]); ++k) {
                        value = value * 8 + (in[i++] - u'0');
                    }
                    out += static_cast<char16_t>(value);
                } else {
                    out += e;  // \8, \9 and every escape without a meaning give the character
                }
        }
    }
    return true;
}

// JavaScript's global unescape: "%XX" and "%uXXXX" become their characters, any other "%"
// stays.
std::u16string Unescape(const std::u16string& in) {
    std::u16string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in[i] == u'%') {
            if (i + 1 < in.size() && in[i + 1] == u'u') {
                long value = ReadHex(in, i + 2, 4);
                if (value >= 0) {
                    out += static_cast<char16_t>(value);
                    i += 6;
                    continue;
                }
            }
            long value = ReadHex(in, i + 1, 2);
            if (value >= 0) {
                out += static_cast<char16_t>(value);
                i += 3;
                continue;
            }
        }
        out += in[i++];
    }
    return out;
}

}  // namespace

Text PrepareScriptLiteral(const Text& text) {
    Text prepared = ReplaceText(AsText(text), "\r\n", kLineEndPlaceholder);
    if (!prepared.empty() && prepared[0] == '\r') prepared.erase(0, 1);
    prepared = ReplaceText(prepared, "\\u", "%u");
    return ReplaceText(prepared, "'", kApostrophePlaceholder);
}

Text RestorePlaceholders(const Text& result) {
    return ReplaceText(ReplaceText(result, kApostrophePlaceholder, "'"), kLineEndPlaceholder,
                       "\r\n");
}

Text JsUnescape(const Text& text) {
    QString literal = GbkToQString(PrepareScriptLiteral(text));
    std::u16string source(reinterpret_cast<const char16_t*>(literal.utf16()),
                          static_cast<size_t>(literal.size()));
    std::u16string decoded;
    if (!DecodeStringLiteral(source, decoded)) return {};
    std::u16string unescaped = Unescape(decoded);
    Text result = QStringToGbk(QString(reinterpret_cast<const QChar*>(unescaped.data()),
                                       static_cast<qsizetype>(unescaped.size())));
    return RestorePlaceholders(result);
}

}  // namespace luckycode
