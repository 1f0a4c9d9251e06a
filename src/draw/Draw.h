// The prize draw: one draw request with its result line, and the manual-draw command.
#pragma once

#include <cstddef>
#include <optional>

#include "core/ToolContext.h"

namespace luckycode {

// The draw form with `gtk` as its token.
Text DrawForm(const Text& gtk);
Text DrawUrl(const ServiceHosts& hosts);

// The notice line of a draw answer: the no-chances line, or the prize name and CR LF.
Text DrawLine(Bytes answer);
// The notice line after the answer to a draw whose request libcurl sent a second time, GBK.
Text DrawSentTwiceLine();

// Recomputes the token, posts the draw form and appends exactly one notice line. The line goes
// to the run record as the prize of the code entry `codeEntry`, or, without one, as a manual
// draw of its own.
void DrawOnce(ToolContext& context, std::optional<size_t> codeEntry = std::nullopt);
// Draws as many times as the draw-count box says; ends early only when the window closes.
void ManualDraw(ToolContext& context);

}  // namespace luckycode
