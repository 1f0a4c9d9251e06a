// The inverse of DecipherText: how the tool's enciphered constants are made, for tests.
#pragma once

#include "text/Cipher.h"
#include "text/Text.h"

namespace luckycode::testing {

// `plainText` XOR 5A as upper-case hexadecimal digits, then the key's tag (characters 3 to 11
// of the MD5 of `keyText`, upper-cased).
inline Text EncipherText(const Text& plainText, const Text& keyText) {
    static const char digits[] = "0123456789ABCDEF";
    Text cipher;
    for (char c : plainText) {
        const unsigned char byte = static_cast<unsigned char>(c) ^ 0x5A;
        cipher += digits[byte >> 4];
        cipher += digits[byte & 0x0F];
    }
    return cipher + UpperText(MidText(Md5Hex(keyText), 3, 9));
}

}  // namespace luckycode::testing
