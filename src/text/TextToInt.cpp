// How the window's number boxes are read.
#include "text/TextToInt.h"

namespace luckycode {

int32_t TextToInt(const Text& text) {
    // Full-width forms (lead byte A3) fold to ASCII first, so pasted full-width digits count.
    Text ascii;
    ascii.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x80 && i + 1 < text.size()) {
            unsigned char trail = static_cast<unsigned char>(text[i + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                ascii += static_cast<char>(trail - 0x80);
            } else if (lead == 0xA1 && trail == 0xA1) {
                ascii += ' ';
            } else if (lead == 0xA1 && trail == 0xAB) {
                ascii += '~';
            } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
                ascii += '*';
            } else {
                ascii.append(text, i, 2);
            }
            ++i;
        } else {
            ascii += text[i];
        }
    }

    size_t i = 0;
    while (i < ascii.size() && (ascii[i] == ' ' || (ascii[i] >= '\t' && ascii[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) negative = ascii[i++] == '-';
    uint32_t value = 0;  // unsigned, so overflow wraps as the box reading expects
    for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(ascii[i] - '0');
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace luckycode
