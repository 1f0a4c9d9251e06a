// Tests of decoding the escapes of server answers.
#include <gtest/gtest.h>

#include <string>

#include "text/JsUnescape.h"

namespace luckycode {
namespace {

// The timeout message of the request call, in GBK: it must pass through unchanged.
const Text kTimeoutMessage =
    "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC\xD6\xB8\xB6\xA8\xCD\xF8\xD5\xBE\xB2\xBB\xC4\xDC"
    "\xB7\xC3\xCE\xCA\xA3\xAC\xBB\xF2\xD5\xDF\xC4\xE3\xB5\xC4\xCD\xF8\xC2\xE7\xB3\xF6\xCF\xD6"
    "\xCE\xCA\xCC\xE2\xA3\xAC\xC4\xE3\xBF\xC9\xD2\xD4\xB0\xD1\xB2\xCE\xCA\xFD\xD6\xD0\xB5\xC4"
    "\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2\xB5\xC4\xD6\xB5\xC9\xE8\xD6\xC3\xB3\xA4"
    "\xD2\xBB\xD0\xA9\xA1\xA3";

struct UnescapeCase {
    const char* name;
    Text text;
    Text expected;
};

class JsUnescapeTest : public testing::TestWithParam<UnescapeCase> {};

TEST_P(JsUnescapeTest, Decodes) {
    EXPECT_EQ(testing::PrintToString(JsUnescape(GetParam().text)),
              testing::PrintToString(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsUnescapeTest,
    testing::Values(
        // 你好 is GBK C4 E3 BA C3.
        UnescapeCase{"unicodeEscapes", "\\u4f60\\u597d", "\xC4\xE3\xBA\xC3"},
        UnescapeCase{"percent", "a%2Fb", "a/b"},
        UnescapeCase{"percentUnicode", "%u4F60%u597D", "\xC4\xE3\xBA\xC3"},
        UnescapeCase{"percentNotHexStays", "100% %zz %u12", "100% %zz %u12"},
        UnescapeCase{"escapedSlash", "x\\/y", "x/y"},
        UnescapeCase{"escapedQuote", "a\\\"b", "a\"b"},
        UnescapeCase{"controlEscapes", "\\b\\f\\n\\r\\t\\v", "\b\f\n\r\t\v"},
        UnescapeCase{"hexEscape", "\\x41\\x7e", "A~"},
        UnescapeCase{"unknownEscapeGivesCharacter", "\\q\\U0041", "qU0041"},
        UnescapeCase{"apostrophe", "it's", "it's"}, UnescapeCase{"escapedApostrophe", "\\'", "'"},
        UnescapeCase{"lineEndKept", "a\r\nb", "a\r\nb"},
        UnescapeCase{"leadingCarriageReturnRemoved", "\rabc", "abc"},
        UnescapeCase{"loneCarriageReturnKept", "a\rb", "a\rb"},
        UnescapeCase{"loneLineFeedKept", "a\nb", "a\nb"},
        UnescapeCase{"lineFeedFirstKept", "\nab", "\nab"},
        UnescapeCase{"oddBackslashAtEnd", "a\\", ""},
        UnescapeCase{"evenBackslashAtEnd", "a\\\\", "a\\"},
        UnescapeCase{"escapedBackslashBeforeU", "\\\\u0041", "A"},
        UnescapeCase{"placeholderInInput", "x{$}y", "x\r\ny"},
        UnescapeCase{"apostrophePlaceholderInInput", "\xA1\xAF", "'"},
        UnescapeCase{"escapedLineEnd", "a\\\r\nb", "a\r\nb"},
        UnescapeCase{"lineContinuation", "a\\\nb", "ab"},
        UnescapeCase{"timeoutMessage", kTimeoutMessage, kTimeoutMessage},
        // 81 5C is one character whose trail byte is a backslash: no escape starts there.
        UnescapeCase{"trailByteBackslash", "\x81\x5Cu0041\x81\x5C", "\x81\x5Cu0041\x81\x5C"},
        UnescapeCase{"malformedHexEscape", "\\x4", ""},
        UnescapeCase{"malformedHexDigits", "ab\\xZZ", ""},
        UnescapeCase{"zeroEndsText", "a%00b", "a"}, UnescapeCase{"notInGbk", "\\u0e01x", "?x"},
        UnescapeCase{"empty", "", ""},
        // Legacy octal escapes and \8, \9, by the sloppy-mode rules.
        UnescapeCase{"octalLetter", "\\101", "A"}, UnescapeCase{"octalLineFeed", "\\12", "\n"},
        UnescapeCase{"octalThreeDigitsAtMost", "\\1012", "A2"},
        UnescapeCase{"octalHighFirstDigitTakesTwo", "\\400", " 0"},
        UnescapeCase{"octalShort", "\\7a",
                     "\x07"
                     "a"},
        UnescapeCase{"octalZeroEndsText", "a\\0b", "a"}, UnescapeCase{"escapedEight", "\\8", "8"},
        UnescapeCase{"escapedNine", "x\\9", "x9"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode
