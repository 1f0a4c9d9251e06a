// Fuzzes deciphering texts, and the cipher round trip.
#include <cstdlib>

#include "support/Encipher.h"
#include "text/Cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text input(reinterpret_cast<const char*>(data), size);
    // The key is the input's own first 0 to 7 bytes: 10 bytes of input give a 2-byte key, and any
    // multiple of 8 gives an empty one.
    const Text key = input.substr(0, size % 8);
    Text plain = DecipherText(input, key);
    if (plain.find('\0') != Text::npos) abort();
    const Text text = AsText(input);
    // Enciphering and then deciphering with the same key must return the text unchanged.
    if (DecipherText(testing::EncipherText(text, key), key) != text) abort();
    (void)HexToInt(input);
    return 0;
}
