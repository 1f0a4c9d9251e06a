// What every answer of the service says in words: its message and its "ret" number.
#pragma once

#include <cstddef>
#include <optional>

#include "text/Text.h"

namespace luckycode {

// How much of an answer is read for its "ret" and message: they come first in every answer of
// the service, and a body of megabytes must not be scanned on the window's thread.
constexpr size_t kAnswerHeadBytes = 4096;

// The number after the answer's "ret": key (quoted or not), looked for in its first
// kAnswerHeadBytes; none when there is no such key.
std::optional<long> AnswerRet(const Text& answer);

// The message of an answer: its escapes decoded (JsUnescape), then the text after "msg":" up
// to the next double quote; empty when it has none.
Text AnswerMessage(Bytes answer);

}  // namespace luckycode
