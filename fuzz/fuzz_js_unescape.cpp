// Fuzzes decoding the escapes of redemption answers.
#include <cstdlib>

#include "redeem/RandomFraction.h"
#include "text/JsUnescape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    Text decoded = JsUnescape(Text(reinterpret_cast<const char*>(data), size));
    if (decoded.find('\0') != Text::npos) abort();
    return 0;
}
