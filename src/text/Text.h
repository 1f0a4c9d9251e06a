// Text primitives over GBK byte strings: search, case folding, pieces, numbers.
#pragma once

#include <string>

namespace luckycode {

// A Text holds GBK bytes and never a zero byte; positions are 1-based byte positions.
using Text = std::string;
// Bytes may hold zero bytes; an empty and a missing array are the same.
using Bytes = std::string;

// Bytes taken as a Text: everything before the first zero byte.
Text AsText(const Bytes& bytes);
// The same, cutting `bytes` in place rather than copying them.
Text AsText(Bytes&& bytes);

// 1-based position of the first match of `what` at or after `start`, or -1. A start below 1
// counts as 1. Matches begin only on character boundaries: a byte of 0x80 or above starts a
// two-byte character that is stepped over whole. `ignoreCase` folds ASCII A-Z only. An empty
// `what` gives 1 when `source` has characters at or after `start`, else -1.
int FindText(const Text& source, const Text& what, int start = 1, bool ignoreCase = false);

// Upper- and lower-casing change only the ASCII letters.
Text UpperText(const Text& text);
Text LowerText(const Text& text);

// Whether two texts, or the start of `text` and `prefix`, are equal with ASCII A-Z folded: the
// one case-insensitive compare of header names, schemes and host names.
bool EqualsIgnoringCase(const Text& a, const Text& b);
bool StartsWithIgnoringCase(const Text& text, const Text& prefix);

// The leftmost, rightmost or middle n bytes: empty for n <= 0, what is there beyond the end.
Text LeftText(const Text& text, int n);
Text RightText(const Text& text, int n);
Text MidText(const Text& text, int start, int n);

// Replaces every exact match of `from`, scanning from the start on character boundaries.
Text ReplaceText(const Text& text, const Text& from, const Text& to);

// Removes blanks (space and the full-width space A1 A1) at both ends.
Text TrimBlanks(const Text& text);

// The longest leading part that forms a decimal number (leading blanks skipped), 0 if none.
double ReadNumber(const Text& text);

}  // namespace luckycode
