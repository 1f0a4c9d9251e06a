// Tests of the random value of each redemption URL.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "redeem/RandomFraction.h"

namespace luckycode {
namespace {

struct FractionCase {
    const char* name;
    double value;
    Text expected;
};

class FormatFractionTest : public testing::TestWithParam<FractionCase> {};

TEST_P(FormatFractionTest, Formats) {
    EXPECT_EQ(FormatFraction(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFractionTest,
    testing::Values(FractionCase{"half", 0.5, "0.5"}, FractionCase{"zero", 0.0, "0"},
                    FractionCase{"fifteenDigits", 0.123456789012345678, "0.123456789012346"},
                    FractionCase{"noTrailingZeros", 0.25, "0.25"},
                    FractionCase{"smallFixed", 0.0001, "0.0001"},
                    FractionCase{"smallFixedDigits", 0.000123, "0.000123"},
                    FractionCase{"exponentForm", 1.5e-05, "01.5E-05"},
                    FractionCase{"exponentFormLong", 1.23456789012345678e-07,
                                 "01.23456789012346E-07"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RandomFractionTest, GivesVaryingFractionsThatBeginWithZero) {
    std::set<Text> seen;
    for (int i = 0; i < 1000; ++i) {
        Text text = RandomFraction();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], '0') << text;
        double value = std::stod(text);
        EXPECT_GE(value, 0.0) << text;
        EXPECT_LT(value, 1.0) << text;
        seen.insert(text);
    }
    EXPECT_GT(seen.size(), 990u);
}

}  // namespace
}  // namespace luckycode
