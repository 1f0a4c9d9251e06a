// Cleaning and splitting the pasted code list.
#pragma once

#include <vector>

#include "text/Text.h"

namespace luckycode {

// Copies `text` without ASCII spaces and full-width spaces (A1 A1). Two-byte characters are
// copied whole; a lead byte standing alone at the very end is dropped.
Text RemoveSpaces(const Text& text);

// Splits at every `delimiter` on character boundaries. Empty text: no items; empty delimiter:
// one item. Empty pieces between delimiters count; a non-empty rest becomes the last item.
std::vector<Text> SplitText(const Text& text, const Text& delimiter);

}  // namespace luckycode
