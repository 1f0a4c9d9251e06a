// Tests of the GBK, BIG5, UTF-8 and UTF-16 conversions and of percent decoding.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "text/CodePages.h"

namespace luckycode {
namespace {

struct ConversionCase {
    const char* name;
    std::function<Text(const Text&)> convert;
    Bytes input;
    Bytes expected;
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, GivesTheBytes) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(testing::PrintToString(c.convert(c.input)), testing::PrintToString(c.expected));
}

Bytes B(const char* bytes, size_t size) {
    return Bytes(bytes, size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConversionTest,
    testing::Values(
        // 中 is UTF-8 E4 B8 AD, GBK D6 D0, UTF-16 4E2D; 國 is BIG5 B0 EA, GBK 87 F8; 国 GBK B9 FA.
        ConversionCase{"utf8Chinese", Utf8ToAnsi, "\xE4\xB8\xAD", "\xD6\xD0"},
        ConversionCase{"utf8Ascii", Utf8ToAnsi, "plain text", "plain text"},
        ConversionCase{"utf8Invalid", Utf8ToAnsi,
                       "\xFF"
                       "a",
                       "?a"},
        ConversionCase{"utf8NotInGbk", Utf8ToAnsi, "a\xF0\x9F\x98\x80", "a?"},
        ConversionCase{"big5Plain", Big5ToGbk, "\xA4\xA4\xB0\xEA", "\xD6\xD0\x87\xF8"},
        ConversionCase{"big5Simplified", Big5ToGbkSimplified, "\xA4\xA4\xB0\xEA",
                       "\xD6\xD0\xB9\xFA"},
        // BIG5 A1 45 is U+2027, which GBK cannot hold: the result ends there.
        ConversionCase{"big5NotInGbkEnds", Big5ToGbk,
                       "a\xA1\x45"
                       "b",
                       "a"},
        ConversionCase{"big5Empty", Big5ToGbkSimplified, "", ""},
        // 中國說話體 in GBK becomes 中国说话体 in place.
        ConversionCase{"simplify", SimplifyChinese, "\xD6\xD0\x87\xF8\xD5\x66\xD4\x92\xF3\x77",
                       "\xD6\xD0\xB9\xFA\xCB\xB5\xBB\xB0\xCC\xE5"},
        ConversionCase{"simplifyKeepsOthers", SimplifyChinese, "ab \xD6\xD0\xB9\xFA 1",
                       "ab \xD6\xD0\xB9\xFA 1"},
        ConversionCase{"simplifyLoneLead", SimplifyChinese, "a\x87", "a\x87"},
        ConversionCase{"utf16Ascii", GbkToUtf16, "A", B("A\0\0\0", 4)},
        ConversionCase{"utf16Chinese", GbkToUtf16, "\xD6\xD0", B("\x2D\x4E\0\0", 4)},
        ConversionCase{"utf16Empty", GbkToUtf16, "", ""},
        ConversionCase{"bytesZeroEnds", Utf8BytesToGbk, B("a\0b", 3), "a"},
        ConversionCase{"bytesCutSequence", Utf8BytesToGbk, "a\xE4\xB8", "a?"},
        // e and a combining acute accent fold into é, GBK A8 A6.
        ConversionCase{"bytesComposite", Utf8BytesToGbk, "e\xCC\x81", "\xA8\xA6"},
        ConversionCase{"percentAscii", PercentDecodeUtf8, "a%41b", "aAb"},
        ConversionCase{"percentLower", PercentDecodeUtf8, "%e4%b8%ad", "\xD6\xD0"},
        ConversionCase{"percentUpper", PercentDecodeUtf8, "%E4%B8%AD", "\xD6\xD0"},
        ConversionCase{"percentPlainUtf8", PercentDecodeUtf8, "\xE4\xB8\xAD%21", "\xD6\xD0!"},
        ConversionCase{"percentZero", PercentDecodeUtf8, "%00", ""},
        ConversionCase{"percentZeroInside", PercentDecodeUtf8, "a%00b", "ab"},
        ConversionCase{"percentAtEnd", PercentDecodeUtf8, "x%", "x"},
        ConversionCase{"percentOneDigit", PercentDecodeUtf8, "x%3", "x0"},
        // %zz is the byte DE and %%4 the byte E4: both start a UTF-8 sequence cut short.
        ConversionCase{"percentMalformed", PercentDecodeUtf8, "%zz", "?"},
        ConversionCase{"percentPercent", PercentDecodeUtf8, "%%41", "?1"},
        // %g1 is E1, then 80 80 completes it as U+1040, which GBK cannot hold.
        ConversionCase{"percentNonHexDigit", PercentDecodeUtf8, "%g1%80%80", "?"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CodePagesTest, PercentDigitsAreTheRawBytes) {
    // %zz gives DE: DE 80 (U+0780) is a complete sequence, so the byte really is DE.
    EXPECT_EQ(PercentDecodeUtf8("%zz%80"), Utf8BytesToGbk("\xDE\x80"));
    EXPECT_EQ(PercentDecodeUtf8("%%41%B8%AD"), Utf8BytesToGbk("\xE4"
                                                              "1\xB8\xAD"));
}

TEST(CodePagesTest, WindowEdgeRoundTrip) {
    EXPECT_EQ(GbkToQString("a\xD6\xD0\r\n"), QString::fromUtf8("a\xE4\xB8\xAD\r\n"));
    EXPECT_EQ(QStringToGbk(QString::fromUtf8("a\xE4\xB8\xAD\r\n")), "a\xD6\xD0\r\n");
    EXPECT_EQ(QStringToGbk(QString::fromUtf8("x\xF0\x9F\x98\x80y")), "x?y");
    EXPECT_EQ(QStringToGbk(QString()), "");
    EXPECT_TRUE(GbkToQString("").isEmpty());
}

TEST(CodePagesTest, ConvertsOnManyThreadsAtOnce) {
    // Converters are per thread; workers convert bodies while the window's thread does too.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 500; ++i) {
                if (Big5ToGbkSimplified("\xA4\xA4\xB0\xEA") != "\xD6\xD0\xB9\xFA") ++failures[t];
                if (PercentDecodeUtf8("%E4%B8%AD") != "\xD6\xD0") ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace luckycode
