// The random value that makes every redemption URL a new one, so that no cache answers it.
#pragma once

#include "text/Text.h"

namespace luckycode {

// A random number in [0, 1) written as a script host writes a double (up to 15 significant
// digits, exponent form such as "1.5E-05" for small values), always starting "0".
Text RandomFraction();

// Formats `value` the way RandomFraction does (exposed for tests).
Text FormatFraction(double value);

}  // namespace luckycode
