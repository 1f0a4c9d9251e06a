// Fuzzes percent decoding of draw answers.
#include <cstdlib>

#include "text/CodePages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    Text decoded = PercentDecodeUtf8(Text(reinterpret_cast<const char*>(data), size));
    // A Text never holds a zero byte, and GBK never needs more than two bytes a character.
    if (decoded.find('\0') != Text::npos || decoded.size() > 2 * size) abort();
    return 0;
}
