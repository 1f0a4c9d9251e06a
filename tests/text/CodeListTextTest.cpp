// Tests of cleaning and splitting the pasted code list.
#include <gtest/gtest.h>

#include "text/CodeListText.h"

namespace luckycode {
namespace {

struct SpacesCase {
    const char* name;
    Text text;
    Text expected;
};

class RemoveSpacesTest : public testing::TestWithParam<SpacesCase> {};

TEST_P(RemoveSpacesTest, Removes) {
    EXPECT_EQ(RemoveSpaces(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveSpacesTest,
    testing::Values(
        // A1 A1 between EF and GH is the full-width space.
        SpacesCase{"codeList", " AB CD\r\n\r\nEF\xA1\xA1GH\r\n", "ABCD\r\n\r\nEFGH\r\n"},
        SpacesCase{"tabStays", "A\tB", "A\tB"}, SpacesCase{"loneLeadAtEndDropped", "ab\xB0", "ab"},
        // B0 A1 is one character; the A1 after it stands alone at the end.
        SpacesCase{"misalignedFullWidthSpaceStays",
                   "\xB0\xA1\xA1"
                   "x",
                   "\xB0\xA1\xA1"
                   "x"},
        SpacesCase{"onlySpaces", "  \xA1\xA1 ", ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct SplitCase {
    const char* name;
    Text text;
    Text delimiter;
    std::vector<Text> expected;
};

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, Splits) {
    EXPECT_EQ(SplitText(GetParam().text, GetParam().delimiter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitTextTest,
    testing::Values(SplitCase{"emptyText", "", "\r\n", {}},
                    SplitCase{"emptyDelimiter", "ab", "", {"ab"}},
                    SplitCase{"codeList", "ABCD\r\n\r\nEFGH\r\n", "\r\n", {"ABCD", "", "EFGH"}},
                    SplitCase{"noDelimiter", "ab", "\r\n", {"ab"}},
                    SplitCase{"onlyLineEnds", "\r\n\r\n", "\r\n", {"", ""}},
                    SplitCase{"leadingDelimiter", "\r\nab", "\r\n", {"", "ab"}},
                    SplitCase{"trailingDoubleDelimiter", "ab\r\n\r\n", "\r\n", {"ab", ""}},
                    // the "a" inside B0 61 is a trail byte, not a delimiter
                    SplitCase{"trailByteNotDelimiter",
                              "\xB0\x61"
                              "xa"
                              "y",
                              "a",
                              {"\xB0\x61x", "y"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode
