// Tests of the window-text cipher, its MD5 tag and the hexadecimal helpers.
#include <gtest/gtest.h>

#include "support/Encipher.h"
#include "text/Cipher.h"

namespace luckycode {
namespace {

using luckycode::testing::EncipherText;

const Text kKey = "wqmzt";
// MD5 of "wqmzt" is 18a70a1b7ea7cd14432bc6405bc02099: characters 3 to 11, upper-cased.
const Text kTag = "A70A1B7EA";

struct DecipherCase {
    const char* name;
    Text cipherText;
    Text key;
    Text expected;
};

class DecipherTextTest : public ::testing::TestWithParam<DecipherCase> {};

TEST_P(DecipherTextTest, Deciphers) {
    const DecipherCase& c = GetParam();
    EXPECT_EQ(DecipherText(c.cipherText, c.key), c.expected);
}

// "Hi" is 48 69; with the mask 5A the body is 12 33.
INSTANTIATE_TEST_SUITE_P(
    Table, DecipherTextTest,
    ::testing::Values(DecipherCase{"upperCaseBody", "1233" + kTag, kKey, "Hi"},
                    DecipherCase{"lowerCaseLetters", "1a33" + kTag, kKey, "@i"},
                    DecipherCase{"upperCaseLetters", "1A33" + kTag, kKey, "@i"},
                    DecipherCase{"lowerCaseTagNeverFits", "1233a70a1b7ea", kKey, ""},
                    DecipherCase{"wrongKey", "1233" + kTag, "wqmzT", ""},
                    DecipherCase{"onlyTag", kTag, kKey, ""},
                    DecipherCase{"shorterThanTag", "A70A1B7E", kKey, ""},
                    DecipherCase{"empty", "", kKey, ""},
                    // the odd last digit 3 alone is the byte 03, 03 ^ 5A = 59 "Y"
                    DecipherCase{"oddDigitCount", "123" + kTag, kKey, "HY"},
                    // 5A deciphers to a zero byte: the text ends before it
                    DecipherCase{"zeroByteEnds", "125A33" + kTag, kKey, "H"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CipherTest, EncipherIsTheInverse) {
    const struct {
        const char* name;
        Text plain;
    } rows[] = {{"ASCII", "luckycode"}, {"GBK with a line end", "\xD6\xD0\xB9\xFA\r\nx"},
                {"empty", ""}};
    for (const auto& [name, plain] : rows) {
        SCOPED_TRACE(name);
        Text cipher = EncipherText(plain, kKey);
        EXPECT_EQ(RightText(cipher, 9), kTag);
        EXPECT_EQ(DecipherText(cipher, kKey), plain);
        EXPECT_EQ(DecipherText(LowerText(cipher.substr(0, cipher.size() - 9)) + kTag, kKey), plain);
    }
}

TEST(CipherTest, DigestsAreStandardMd5) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex(Bytes("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
    EXPECT_EQ(DigestHex("abc", DigestAlgorithm::Md5, 16), "900150983CD24FB0D6963F7D28E17F72");
    // A buffer too short for the digest fails; a longer one gets the digest's own length.
    EXPECT_EQ(DigestHex("abc", DigestAlgorithm::Md5, 8), "");
    EXPECT_EQ(DigestHex("abc", DigestAlgorithm::Md5, 0), "");
    EXPECT_EQ(DigestHex("abc", DigestAlgorithm::Md5, 20), "900150983CD24FB0D6963F7D28E17F72");
}

struct HexCase {
    const char* name;
    Text hex;
    int32_t expected;
};

class HexToIntTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToIntTest, Reads) {
    EXPECT_EQ(HexToInt(GetParam().hex), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HexToIntTest,
                         ::testing::Values(HexCase{"empty", "", 0}, HexCase{"notHex", "G", -2},
                                         HexCase{"notHexAfterDigit", "1g", 14},
                                         HexCase{"largest", "7fffffff", INT32_MAX},
                                         HexCase{"minusOne", "ffffffff", -1},
                                         HexCase{"lowBitsOnly", "100000001", 1},
                                         HexCase{"mixedCase", "aBcD", 0xABCD}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CipherTest, HexToBytesTakesPairs) {
    EXPECT_EQ(HexToBytes("414"), Bytes("A\x04", 2));
    EXPECT_EQ(HexToBytes("00ff"), Bytes("\0\xFF", 2));
    EXPECT_EQ(HexToBytes(""), Bytes());
    // "zz" is -2 * 16 - 2 = -34, whose low eight bits are DE.
    EXPECT_EQ(HexToBytes("zz"), Bytes("\xDE", 1));
}

}  // namespace
}  // namespace luckycode
