// Marker-delimited pieces of text.
#include "text/DelimitedText.h"

namespace luckycode {
namespace {

// "#引号" in GBK: lets a marker hold a double quote without writing one.
const Text kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";

}  // namespace

Text TextBetween(const Text& source, const Text& leftMarker, const Text& rightMarker, int start,
                 bool matchCase) {
    const Text left = ReplaceText(leftMarker, kQuotePlaceholder, "\"");
    const Text right = ReplaceText(rightMarker, kQuotePlaceholder, "\"");
    int leftPos = FindText(source, left, start, !matchCase);
    if (leftPos < 1) return {};
    // The right marker is searched from the first character after the left one.
    Text remainder = source.substr(static_cast<size_t>(leftPos) - 1 + left.size());
    int rightPos = FindText(remainder, right, 1, !matchCase);
    if (rightPos < 1) return {};
    return LeftText(remainder, rightPos - 1);
}

Text TextBefore(const Text& source, const Text& marker, int start, bool ignoreCase) {
    int pos = FindText(source, marker, start < 1 ? 1 : start, ignoreCase);
    if (pos < 1) return {};
    return LeftText(source, pos - 1);
}

}  // namespace luckycode
