// The window's title: the caption and, beside it, what a run and its account show.
#include "app/WindowTitle.h"

#include <algorithm>

#include "text/CodePages.h"

namespace luckycode {

QString ComposeWindowTitle(const WindowTitleParts& parts, const QDateTime& now) {
    QString title = GbkToQString(parts.caption);
    if (!parts.account.empty())
        title += QStringLiteral(" — 帐号 %1").arg(GbkToQString(parts.account));
    if (parts.autoRetry) title += QStringLiteral(" [自动重试]");
    if (parts.learnPace) title += QStringLiteral(" [自动调速]");
    if (!parts.runProgress.empty())
        title += QStringLiteral(" — ") + GbkToQString(parts.runProgress);
    if (!parts.awaited.isEmpty()) title += QStringLiteral(" — ") + parts.awaited;
    if (parts.resume) {
        const qint64 left = (now.msecsTo(*parts.resume) + 999) / 1000;
        title += QStringLiteral(" — %1 继续（还有 %2 秒）")
                     .arg(parts.resume->toString(QStringLiteral("HH:mm:ss")))
                     .arg(std::max<qint64>(0, left));
    }
    return title;
}

}  // namespace luckycode
