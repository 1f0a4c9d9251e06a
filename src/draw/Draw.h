// The prize draw: one draw request with its result line.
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

// One draw request and what came of it.
struct DrawResult {
    Text line;               // the notice line the answer gives (DrawLine) without its line end
    bool answered = true;    // false: the request failed, and `reason` says why (GBK)
    Text reason;             // "超时 60 秒"
    bool sentTwice = false;  // answered, but the service may have drawn twice
    Text answerHead;         // the answer's first kAnswerHeadBytes, for the run to read
    Text account;            // the account its session cookies named; empty when none is known
};

// The account the next draw request would go to: the one its session cookies name.
Text DrawAccount(ToolContext& context);

// Recomputes the token and posts the draw form; nothing is shown. None once the window is
// closed: nothing more goes out on the user's behalf then.
std::optional<DrawResult> SendDraw(ToolContext& context);

// The notice lines of a draw, each ending in CR LF: the answer's line (for a failed request
// without one, "无应答：" and why), then, when the service may have drawn twice,
// DrawSentTwiceLine.
Text DrawNoticeLines(const DrawResult& result);

// A draw's prize cell in the run record: its line, or for a failed request "无应答（…）".
Text DrawRecordText(const DrawResult& result);

}  // namespace luckycode
