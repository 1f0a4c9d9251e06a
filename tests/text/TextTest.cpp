// Tests of the GBK text primitives: character-boundary search, ASCII-only folding, pieces.
#include <gtest/gtest.h>

#include "text/Text.h"

namespace luckycode {
namespace {

// "\xB0\x61" is one two-byte GBK character whose trail byte is the letter "a".
const Text kTrailA = "\xB0\x61";

// `start` and `expected` are 1-based and count bytes, not characters, so a match after one
// two-byte character is at 3. -1 stands for no match.
struct FindCase {
    const char* name;
    Text source;
    Text what;
    int start;
    bool ignoreCase;
    int expected;
};

class FindTextTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsOnCharacterBoundaries) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(c.source, c.what, c.start, c.ignoreCase), c.expected);
}

// Ignoring case must not fold trail bytes: B0 41 and B0 61 differ only as "A" and "a" do, yet are
// two different characters. An empty `what` gives 1 even from start 2, but -1 once the start is
// past the end.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextTest,
    testing::Values(FindCase{"first", "abcabc", "bc", 1, false, 2},
                    FindCase{"fromStart", "abcabc", "bc", 3, false, 5},
                    FindCase{"startBelowOne", "abcabc", "bc", -4, false, 2},
                    FindCase{"missing", "abc", "x", 1, false, -1},
                    FindCase{"startBeyondEnd", "abc", "c", 4, false, -1},
                    FindCase{"exactCase", "ABC", "bc", 1, false, -1},
                    FindCase{"ignoreCase", "ABC", "bc", 1, true, 2},
                    FindCase{"trailByteIsNoMatch", kTrailA + "a", "a", 1, false, 3},
                    FindCase{"trailByteIsNoMatchIgnoringCase", kTrailA + "A", "a", 1, true, 3},
                    FindCase{"twoByteNotFolded", "\xB0\x41", kTrailA, 1, true, -1},
                    FindCase{"twoByteFound", "x" + kTrailA, kTrailA, 1, false, 2},
                    FindCase{"emptyWhat", "abc", "", 2, false, 1},
                    FindCase{"emptyWhatNothingLeft", "abc", "", 4, false, -1},
                    FindCase{"emptySource", "", "a", 1, false, -1}),
    [](const auto& row) { return std::string(row.param.name); });

// Trail bytes can fall in the range of ASCII letters. Folding byte by byte would turn B0 61 into
// B0 41, another character, so both directions are checked with such a pair.
TEST(TextTest, CaseChangesOnlyAsciiLetters) {
    EXPECT_EQ(UpperText("ab1z" + kTrailA), "AB1Z" + kTrailA);
    EXPECT_EQ(LowerText("AB1Z\xB0\x41"), "ab1z\xB0\x41");
}

// Counts that are negative or too large are cut to what the text holds. MidText's start is
// 1-based: from 3 in "abcd" only two of the nine asked for are left, and 5 is already past the
// end.
TEST(TextTest, PiecesClampToTheText) {
    EXPECT_EQ(LeftText("abc", 0), "");
    EXPECT_EQ(LeftText("abc", -1), "");
    EXPECT_EQ(LeftText("abc", 2), "ab");
    EXPECT_EQ(LeftText("abc", 9), "abc");
    EXPECT_EQ(RightText("abc", 2), "bc");
    EXPECT_EQ(RightText("abc", 9), "abc");
    EXPECT_EQ(RightText("abc", -1), "");
    EXPECT_EQ(MidText("abcd", 2, 2), "bc");
    EXPECT_EQ(MidText("abcd", 3, 9), "cd");
    EXPECT_EQ(MidText("abcd", 5, 1), "");
    EXPECT_EQ(MidText("abcd", 2, 0), "");
}

TEST(TextTest, ReplaceTextKeepsTwoByteCharactersWhole) {
    // The bytes are 61, B0 61, 61: the middle 61 belongs to a character and stays, while the outer
    // two are replaced.
    EXPECT_EQ(ReplaceText("a" + kTrailA + "a", "a", "xy"), "xy" + kTrailA + "xy");
    // Matches do not overlap: the first two letters become "b" and the single "a" left over is
    // copied as it is.
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
}

TEST(TextTest, TrimBlanksRemovesSpacesAndFullWidthSpaces) {
    // Both kinds of blank go even when mixed at one end, while the single spaces around "a" and
    // "b" inside the text stay.
    EXPECT_EQ(TrimBlanks("\xA1\xA1 a b \xA1\xA1 "), "a b");
    EXPECT_EQ(TrimBlanks("   "), "");
    // A1 A1 here is the trail of B0 A1 and a lone A1, not a full-width space.
    EXPECT_EQ(TrimBlanks("\xB0\xA1\xA1"), "\xB0\xA1\xA1");
}

// Text without a leading number reads as 0, so a caller cannot tell it from a written zero.
TEST(TextTest, ReadNumberTakesTheLongestLeadingNumber) {
    EXPECT_DOUBLE_EQ(ReadNumber("  12.5abc"), 12.5);
    EXPECT_DOUBLE_EQ(ReadNumber("-3/x"), -3);
    EXPECT_DOUBLE_EQ(ReadNumber("+.5"), 0.5);
    EXPECT_DOUBLE_EQ(ReadNumber("1e3x"), 1000);
    // An exponent mark with no digits after it is not part of the number, so reading stops at the
    // 7.
    EXPECT_DOUBLE_EQ(ReadNumber("7e"), 7);
    EXPECT_DOUBLE_EQ(ReadNumber("abc"), 0);
    EXPECT_DOUBLE_EQ(ReadNumber("."), 0);
    EXPECT_DOUBLE_EQ(ReadNumber(""), 0);
    // A value too small for a double comes out as 0.
    EXPECT_DOUBLE_EQ(ReadNumber("1e-999"), 0);
}

TEST(TextTest, AsTextEndsBeforeTheFirstZeroByte) {
    // The explicit length 5 carries the zero byte into the Bytes; built from the bare literal,
    // they would already end at "ab" and the check would show nothing.
    EXPECT_EQ(AsText(Bytes("ab\0cd", 5)), "ab");
    EXPECT_EQ(AsText("abc"), "abc");
}

}  // namespace
}  // namespace luckycode
