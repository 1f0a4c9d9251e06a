// The text cipher of the window texts, with its MD5 tag and hexadecimal helpers.
// The caption and first notice ship enciphered so that neither is a plain string in the binary.
#pragma once

#include <cstdint>

#include "text/Text.h"

namespace luckycode {

// Plain text of `cipherText` (hex body XOR the mask, then a 9-character tag made from the
// MD5 of `keyText`); empty when the tag does not fit the key.
Text DecipherText(const Text& cipherText, const Text& keyText);

// MD5 of `data` as 32 lower-case hexadecimal digits.
Text Md5Hex(const Bytes& data);
// The digests DigestHex computes.
enum class DigestAlgorithm { Md5 };

// Digest of `data` as 2 * length upper-case hexadecimal digits; empty on failure.
Text DigestHex(const Bytes& data, DigestAlgorithm algorithm, int length);

// One byte for every two characters (the last may stand alone), each read with HexToInt.
Bytes HexToBytes(const Text& hex);
// Hexadecimal digits of either case; other characters count -2; low 32 bits of the value.
int32_t HexToInt(const Text& hex);

}  // namespace luckycode
