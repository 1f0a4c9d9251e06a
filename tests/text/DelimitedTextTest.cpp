// Tests of cutting marker-delimited pieces out of server answers and header lines.
#include <gtest/gtest.h>

#include "text/DelimitedText.h"

namespace luckycode {
namespace {

// "#引号" in GBK, the marker placeholder for a double quote.
const Text kQuote = "#\xD2\xFD\xBA\xC5";

// `start` is a 1-based position, and values below 1 count as 1. An empty `expected` covers a
// missing marker as well as markers with nothing between them, so the result alone cannot tell the
// two apart.
struct BetweenCase {
    const char* name;
    Text source;
    Text left;
    Text right;
    int start;
    bool matchCase;
    Text expected;
};

class TextBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, Cuts) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.source, c.left, c.right, c.start, c.matchCase), c.expected);
}

// The right marker is looked for only after the end of the left one, so in ";a=1;" the first ";"
// does not count. With start 2, "<a><b>" passes over the "<" at 1 and cuts from the one at 4,
// giving "b".
INSTANTIATE_TEST_SUITE_P(
    Table, TextBetweenTest,
    testing::Values(
        BetweenCase{"angles", "a<b>c", "<", ">", 1, false, "b"},
        BetweenCase{"jsonMessage", "{\"msg\":\"ok\",\"x\":1}", "msg\":\"", "\"", 1, false, "ok"},
        BetweenCase{"quotePlaceholder", "x\"a\"yz\"", kQuote + "a" + kQuote, kQuote, 1, false,
                    "yz"},
        BetweenCase{"ignoresCaseByDefault", "SKEY=ab;", "skey=", ";", 1, false, "ab"},
        BetweenCase{"matchCase", "SKEY=ab;", "skey=", ";", 1, true, ""},
        BetweenCase{"rightMustFollowLeft", "a=1", "a=", ";", 1, false, ""},
        BetweenCase{"rightBeforeLeftIgnored", ";a=1;", "a=", ";", 1, false, "1"},
        BetweenCase{"missingLeft", "abc", "<", ">", 1, false, ""},
        BetweenCase{"adjacentMarkers", "<>", "<", ">", 1, false, ""},
        BetweenCase{"startSkipsFirst", "<a><b>", "<", ">", 2, false, "b"},
        BetweenCase{"startBelowOne", "<a>", "<", ">", -3, false, "a"},
        // 中 between the markers; the ">" search must not stop inside a two-byte character
        BetweenCase{"twoByteContent", "<\xD6\xD0>", "<", ">", 1, false, "\xD6\xD0"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TextBeforeTest, CutsBeforeTheMarker) {
    EXPECT_EQ(TextBefore("k=v; path=/", ";"), "k=v");
    EXPECT_EQ(TextBefore(";x", ";"), "");
    EXPECT_EQ(TextBefore("abc", ";"), "");
    // Case counts here unless the fourth argument is true, the reverse of the flag TextBetween
    // takes: the exact search passes the "X" and stops at the "x" in position 4.
    EXPECT_EQ(TextBefore("aXbx", "x"), "aXb");
    EXPECT_EQ(TextBefore("aXbx", "x", 1, true), "a");
    // The start moves only the search, not the cut: from 3 the ";" at 4 is found, and the piece
    // still begins at the first character.
    EXPECT_EQ(TextBefore("a;b;c", ";", 3), "a;b");
    EXPECT_EQ(TextBefore("a;b", ";", -2), "a");
}

}  // namespace
}  // namespace luckycode
