// The window's title: the caption and, beside it, what a run and its account show.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "text/Text.h"

namespace luckycode {

// What the title is made of; the Texts are GBK, as the run layers give them.
struct WindowTitleParts {
    Text caption;
    // The account the cookies name; empty when none is signed in.
    Text account;
    // "自动重试" is switched on.
    bool autoRetry = false;
    // "自动调速" is switched on and goes with it.
    bool learnPace = false;
    // How far a run is ("12/50，约 0:38"); empty when no run goes on.
    Text runProgress;
    // What a request waits for ("等待应答 A7K2QX，12 秒", AwaitedAnswer::TitleText); empty for
    // none.
    QString awaited;
    // When a waiting run goes on; none while no run waits.
    std::optional<QDateTime> resume;
};

// "caption — 帐号 alice [自动重试] [自动调速] — 12/50，约 0:38 — 等待应答 A7K2QX，12 秒 —
// 12:00:05 继续（还有 5 秒）", each part left out when it is empty or off. The seconds left
// count from `now` to the resume time, a started second counted whole, and never go below 0.
QString ComposeWindowTitle(const WindowTitleParts& parts, const QDateTime& now);

}  // namespace luckycode
