// Marker-delimited pieces of text.
#include "text/DelimitedText.h"

#include "text/CodePages.h"

namespace luckycode {
namespace {

// Lets a marker hold a double quote without writing one. Converted once: answers and header
// lines are cut on every request.
const Text& QuotePlaceholder() {
    static const Text placeholder = Gbk("#引号");
    return placeholder;
}

}  // namespace

Text TextBetween(const Text& source, const Text& leftMarker, const Text& rightMarker, int start,
                 bool matchCase) {
    const Text left = ReplaceText(leftMarker, QuotePlaceholder(), "\"");
    const Text right = ReplaceText(rightMarker, QuotePlaceholder(), "\"");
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
