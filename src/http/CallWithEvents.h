// Heavy work on a thread of its own while the window's events keep flowing.
#pragma once

#include <functional>

#include "text/Text.h"

namespace luckycode {

// Answers at least this large are decoded away from the window's thread.
constexpr size_t kLargeAnswerBytes = 256 * 1024;

// Runs `job` on a thread of its own and waits for it in a nested event loop, so the calling
// thread keeps dispatching its events; returns what `job` returned. The job must touch nothing
// but what it owns. When the application quits during the wait, the job is still waited for
// (it is finite), without events.
Text CallWithEvents(std::function<Text()> job);

// `decode(answer)`, run right here for a small answer and through CallWithEvents for a large
// one, where even one pass over it would freeze the window.
Text DecodeAnswer(Bytes answer, Text (*decode)(Bytes answer));

}  // namespace luckycode
