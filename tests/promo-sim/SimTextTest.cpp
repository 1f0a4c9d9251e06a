// Tests of promo-sim's text helpers: the token it expects, escaping, UTF-8, what it takes as t.
#include <gtest/gtest.h>

#include "promo-sim/PromoSim.h"
#include "promo-sim/SimTestSupport.h"
#include "promo-sim/SimText.h"

namespace promosim {
namespace {

// Checks each text helper against fixed inputs and answers, with tables where there are many
// cases. The helpers are called directly, without a running simulator, and the tests share no
// state. The edge cases carry the rules: bytes that are not UTF-8, cut-off escapes, missing names
// and repeated names.
TEST(ExpectedGtk, TimesThirtyThreeOverUtf16Units) {
    struct Row {
        const char* name;
        std::string skey;
        std::string gtk;
    } rows[] = {
        {"empty gives the seed", "", "5381"},
        {"abc", "abc", "193485963"},
        {"abcdef wraps past 32 bits", "abcdef", "1900596090"},
        // 5381*33+64 = 177637; one more step of 'A' (65): 177637*33+65 = 5862086.
        {"session shaped", "@A", "5862086"},
        // U+4E2D is one UTF-16 unit: 5381*33 + 0x4E2D = 197586.
        {"non-ASCII counts its UTF-16 unit", "\xE4\xB8\xAD", "197586"},
    };
    // Only the low 31 bits count. For "abcdef" the full value is 6953305164666, which leaves
    // 4048079738 in 32 bits; less 2^31 that is the expected 1900596090.
    for (const Row& row : rows) EXPECT_EQ(ExpectedGtk(row.skey), row.gtk) << row.name;
}

TEST(JsonEscapeLowerU, NonAsciiAsLowerCaseEscapesAsciiKept) {
    EXPECT_EQ(JsonEscapeLowerU("对不起，您没有抽奖机会或者抽奖机会已经用完！"),
              simtest::kNoChancesMarker);
    // 22 escapes of six characters each; this guards the constant itself, which other checks may
    // compare with.
    EXPECT_EQ(std::string(simtest::kNoChancesMarker).size(), 132u);
    EXPECT_EQ(JsonEscapeLowerU("ok 1"), "ok 1");
    EXPECT_EQ(JsonEscapeLowerU("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    EXPECT_EQ(JsonEscapeLowerU("\xF0\x9F\x8E\x81"), "\\ud83c\\udf81");  // above U+FFFF: a pair
    // 0xFF cannot occur in UTF-8, so it becomes the replacement character while its neighbours
    // stay.
    EXPECT_EQ(JsonEscapeLowerU("x\xFFy"), "x\\ufffdy");
}

TEST(JsonEscapeBytes, KeepsUtf8EscapesInvalidBytes) {
    EXPECT_EQ(JsonEscapeBytes("中\"\x01"), "中\\\"\\u0001");
    // Each byte that is not valid UTF-8 becomes the escape of its own value, so no byte is lost,
    // unlike in JsonEscapeLowerU, which puts U+FFFD.
    EXPECT_EQ(JsonEscapeBytes(std::string("\xD6\xD0", 2)), "\\u00d6\\u00d0");  // GBK, not UTF-8
}

TEST(IsUtf8, WholeSequencesOnly) {
    struct Row {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Row rows[] = {
        {"empty", "", true},
        {"ASCII with a zero byte", std::string("a\0b", 3), true},
        {"Chinese and a full-width colon", "错误：请稍后", true},
        {"above U+FFFF", "\xF0\x9F\x8E\x81", true},
        {"stray continuation byte", "a\x80", false},
        {"sequence cut off at the end", "\xE4\xB8", false},
        {"sequence cut off by ASCII", "\xE4\xB8x", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"GBK", "\xD6\xD0\xCE\xC4", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsUtf8(row.bytes), row.utf8) << row.name;
}

TEST(PercentEncodeUpper, Utf8BytesUpperCaseHex) {
    EXPECT_EQ(PercentEncodeUpper("奖品"), "%E5%A5%96%E5%93%81");
    // A space becomes %20, not a plus, and the unreserved marks stay.
    EXPECT_EQ(PercentEncodeUpper("a-Z_9.~ /"), "a-Z_9.~%20%2F");
}

TEST(IsFractionText, DecimalFractionsBelowOne) {
    struct Row {
        const char* text;
        bool accepted;
    } rows[] = {
        {"0.123", true},     {"0", true},     {"01.5E-05", true}, {".5", true},
        {"0.9999999", true}, {"1", false},    {"1.0", false},     {"", false},
        {"-0.5", false},     {" 0.5", false}, {"0.5 ", false},    {"0x0.1", false},
        {"nan", false},      {"abc", false},  {"0.5.1", false},   {"2E-1", true},
    };
    // The value decides, not the look: 2E-1 is 0.2 and passes, 1.0 does not. The whole text must
    // be a plain decimal, so blanks, signs, hex and nan fail.
    for (const auto& row : rows) EXPECT_EQ(IsFractionText(row.text), row.accepted) << row.text;
}

TEST(CookieValue, ExactNameAmongPairs) {
    EXPECT_EQ(CookieValue("a=1; skey=@abc; uin=o1", "skey"), "@abc");
    // A search for the bare text "skey=" would stop inside xskey and return 1.
    EXPECT_EQ(CookieValue("xskey=1; skey=@abc", "skey"), "@abc");
    EXPECT_EQ(CookieValue("skey=@abc", "skey"), "@abc");
    EXPECT_EQ(CookieValue("a=1", "skey"), "");
    EXPECT_EQ(CookieValue("", "skey"), "");
}

TEST(SplitPairs, KeepsEmptyValuesAndOrder) {
    const auto pairs = SplitPairs("a=&b=2&c&d=x=y");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"a", ""}));
    // A name without an equals sign gives the same pair as one with an empty value.
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"c", ""}));
    // Just the first equals sign splits, so the value keeps the second.
    EXPECT_EQ(pairs[3], (std::pair<std::string, std::string>{"d", "x=y"}));
}

TEST(PercentDecode, EscapesAndPlus) {
    struct Row {
        const char* name;
        const char* text;
        bool plusIsSpace;
        std::string decoded;
    };
    // The zero byte row gives its length, because a plain literal would end at the zero.
    const Row rows[] = {
        {"upper and lower hex", "%41%6a", false, "Aj"},
        {"UTF-8 bytes", "%E4%B8%AD", false, "中"},
        {"plus in a path", "a+b", false, "a+b"},
        {"plus in a form", "a+b%2B", true, "a b+"},
        {"escape cut off", "x%4", false, "x%4"},
        {"not hex", "%zz%", false, "%zz%"},
        {"zero byte", "a%00b", false, std::string("a\0b", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // In a form a plus is a space, yet %2B must still come out as a plus, so a decoded plus
        // may not be turned into a space afterwards.
        EXPECT_EQ(PercentDecode(row.text, row.plusIsSpace), row.decoded);
    }
}

TEST(DecodedPairs, DecodesNamesAndValuesFirstValueWins) {
    const auto pairs = DecodedPairs("q=%41+b&x%20y=1&q=second");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"x y", "1"}));
    // Both q pairs stay in the list; FirstValue takes the earlier one.
    EXPECT_EQ(FirstValue(pairs, "q"), "A b");
    EXPECT_EQ(FirstValue(pairs, "none"), "");
}

}  // namespace
}  // namespace promosim
