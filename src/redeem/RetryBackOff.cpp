// How long a run waits before it sends a code again that the service found too frequent.
#include "redeem/RetryBackOff.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>

#include "text/CodeListText.h"

namespace luckycode {

using std::chrono::milliseconds;

milliseconds TooFrequentWait(const RetryTiming& timing, int inARow,
                             std::optional<milliseconds> retryAfter, double random) {
    const milliseconds asked =
        std::min(retryAfter.value_or(milliseconds(0)), timing.longestRetryAfter);
    double wait = double(std::max(asked, timing.shortestWait).count());
    // Doubling stops at the longest wait; the exponent is bounded so that it cannot overflow.
    for (int i = 1; i < std::min(inARow, 64) && wait < double(timing.longestWait.count()); ++i)
        wait *= 2;
    wait = std::min(wait, double(timing.longestWait.count()));
    wait *= 1.0 + timing.jitter * (2.0 * std::clamp(random, 0.0, 1.0) - 1.0);
    wait = std::min(wait, double(timing.longestWait.count()));
    return std::max(milliseconds(std::llround(wait)), asked);
}

std::optional<milliseconds> RetryAfter(const Text& headers,
                                       std::chrono::system_clock::time_point now) {
    std::optional<milliseconds> found;
    for (const Text& line : SplitText(headers, "\r\n")) {
        // Each answer's block starts with its status line; only the last answer's lines count.
        if (line.compare(0, 5, "HTTP/") == 0) {
            found.reset();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == Text::npos) continue;
        if (QString::fromLatin1(line.substr(0, colon))
                .trimmed()
                .compare(QLatin1String("Retry-After"), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = QString::fromLatin1(line.substr(colon + 1)).trimmed();
        bool isNumber = false;
        const qlonglong seconds = value.toLongLong(&isNumber);
        if (isNumber) {
            // A later answer's line replaces an earlier one's; a bad value drops it.
            found = seconds >= 0 ? std::optional(milliseconds(std::min(seconds, 1LL << 31) * 1000))
                                 : std::nullopt;
            continue;
        }
        // An HTTP-date is always in GMT: "Sun, 06 Nov 1994 08:49:37 GMT".
        QDateTime date =
            QLocale::c().toDateTime(value, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        date.setTimeSpec(Qt::UTC);
        if (!date.isValid()) {
            found.reset();
            continue;
        }
        const auto nowMs = std::chrono::duration_cast<milliseconds>(now.time_since_epoch());
        found = std::max(milliseconds(date.toMSecsSinceEpoch()) - nowMs, milliseconds(0));
    }
    return found;
}

}  // namespace luckycode
