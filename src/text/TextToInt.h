// How the window's number boxes are read.
#pragma once

#include <cstdint>

#include "text/Text.h"

namespace luckycode {

// Full-width digits, signs and space map to ASCII; then a decimal integer with optional sign
// after white space, accumulated in 32 bits with wrap-around. No digits give 0.
int32_t TextToInt(const Text& text);

}  // namespace luckycode
