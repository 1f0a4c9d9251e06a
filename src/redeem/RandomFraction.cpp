// The random value that makes every redemption URL a new one.
#include "redeem/RandomFraction.h"

#include <charconv>
#include <cstdint>
#include <random>

#include "text/Text.h"

namespace luckycode {

Text RandomFraction() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // 53 random bits scaled into [0, 1): never 1, unlike some uniform_real_distribution builds.
    double value = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    return FormatFraction(value);
}

Text FormatFraction(double value) {
    // The service takes the value as a script host writes a double: 15 significant digits, no
    // trailing zeros, fixed form while the decimal exponent is -5 < e < 15 and exponent form
    // otherwise (0.0001 stays "0.0001", 0.000015 is "1.5E-05"); that is C's "%.15G", with the
    // zero before the decimal point kept (".5" would be "0.5").
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (error != std::errc()) return "0";
    Text text = UpperText(Text(buffer, end));
    if (text.empty() || text[0] != '0') text = "0" + text;
    return text;
}

}  // namespace luckycode
