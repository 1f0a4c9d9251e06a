// Marker-delimited pieces of text.
#pragma once

#include "text/Text.h"

namespace luckycode {

// The text between the first `leftMarker` at or after `start` and the next `rightMarker`
// after it; empty when either is missing. The placeholder "#引号" in a marker stands for a
// double quote. Markers match ignoring ASCII case unless `matchCase`.
Text TextBetween(const Text& source, const Text& leftMarker, const Text& rightMarker, int start = 1,
                 bool matchCase = false);

// The text before the first `marker` at or after `start` (values <= 0 count as 1); empty when
// there is none. Exact matching unless `ignoreCase`.
Text TextBefore(const Text& source, const Text& marker, int start = 1, bool ignoreCase = false);

}  // namespace luckycode
