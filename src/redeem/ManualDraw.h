// The manual-draw command: as many draws as the draw-count box says, each shown and kept.
#pragma once

#include "core/ToolContext.h"

namespace luckycode {

class RecordSink;

// SendDraw, then its notice lines and its record entry in `record`: a manual draw of its own.
// False when nothing was sent: the window is closed, or the draw's prize could not be kept.
bool DrawOnce(ToolContext& context, RecordSink& record);
// Draws as many times as the draw-count box says; ends early when the window closes. `paced`
// (with "自动重试"): the draws are the pace in "兑换速度" apart and the series ends when the
// stop is requested, the caller clearing an old stop first.
void ManualDraw(ToolContext& context, RecordSink& record, bool paced = false);

}  // namespace luckycode
