// Fuzzes the code-page conversions of response bodies and of the token text.
#include <cstdlib>

#include "text/CodePages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Bytes input(reinterpret_cast<const char*>(data), size);
    const Text text = AsText(input);
    // Shared check for the conversions returning Text: whatever bytes come in, the result must
    // hold no zero byte.
    auto check = [](const Text& result) {
        if (result.find('\0') != Text::npos) abort();
    };
    check(Utf8ToAnsi(input));
    check(Big5ToGbk(input));
    check(Big5ToGbkSimplified(input));
    check(Utf8BytesToGbk(input));
    Text simplified = SimplifyChinese(input);
    if (simplified.size() != text.size()) abort();  // one character for one
    Bytes utf16 = GbkToUtf16(input);
    // Non-empty input must give whole 16-bit units ending in a zero unit. The length is tested
    // before compare, since size() - 2 would wrap around on a shorter result.
    if (!input.empty() && (utf16.size() % 2 != 0 || utf16.size() < 2 ||
                           utf16.compare(utf16.size() - 2, 2, Bytes(2, '\0')) != 0)) {
        abort();
    }
    check(QStringToGbk(GbkToQString(input)));
    return 0;
}
