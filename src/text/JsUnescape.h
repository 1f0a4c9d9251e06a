// The unescaping of server answers as a script's unescape() would do it, without a script engine.
#pragma once

#include "text/Text.h"

namespace luckycode {

// Decodes `text` as the single-quoted literal of "var x='...';return unescape(x);" would:
// "\r\n" and "'" travel through placeholders, "\u" becomes "%u", then JavaScript sloppy-mode
// string escapes (legacy octal ones included), then unescape. Server text is never executed.
// Empty when the literal would be a syntax error (a text ending in an odd backslash, a
// malformed "\x" escape). A lone carriage return or line feed is kept as it is.
Text JsUnescape(const Text& text);

// The two textual halves of JsUnescape, exposed so tests can hand the very same literal to a
// real script engine: the text as it stands between the quotes of the statement, and the
// placeholders ("’" and "{$}") turned back in a GBK result.
Text PrepareScriptLiteral(const Text& text);
Text RestorePlaceholders(const Text& result);

}  // namespace luckycode
