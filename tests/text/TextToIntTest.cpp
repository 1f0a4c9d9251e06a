// Tests of how the number boxes are read, full-width characters and wrap-around included.
#include <gtest/gtest.h>

#include "text/TextToInt.h"

namespace luckycode {
namespace {

struct IntCase {
    const char* name;
    Text text;
    int32_t expected;
};

class TextToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(TextToIntTest, Reads) {
    EXPECT_EQ(TextToInt(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextToIntTest,
    testing::Values(IntCase{"plusAfterSpace", " +7", 7}, IntCase{"stopsAtLetter", "-12x", -12},
                    IntCase{"wrapsAround", "4294967297", 1},
                    IntCase{"wrapsToMinimum", "2147483648", INT32_MIN},
                    IntCase{"whiteSpace", "\t\r\n\v\f 8", 8}, IntCase{"empty", "", 0},
                    IntCase{"noDigits", "abc", 0}, IntCase{"doubleSign", "--1", 0},
                    // －１２ in full-width GBK characters
                    IntCase{"fullWidthDigits", "\xA3\xAD\xA3\xB1\xA3\xB2", -12},
                    // full-width space, then ５
                    IntCase{"fullWidthSpace", "\xA1\xA1\xA3\xB5", 5},
                    // 中 ends the number
                    IntCase{"otherCharacterEnds",
                            "3\xD6\xD0"
                            "4",
                            3}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode
