// HttpFetch: one request on a worker thread under a time limit, waited for in a nested event loop.
#include "http/HttpFetch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/WaitWithEvents.h"
#include "http/HttpRequestRecord.h"
#include "http/HttpStack.h"
#include "http/HttpWorker.h"
#include "http/WorkerRegistry.h"
#include "text/CodePages.h"

namespace luckycode {

// Runs one request for a caller that must stay responsive: the options are packed into a record, a
// worker takes it through a shared hand-over, and the calling thread dispatches events until the
// worker is done, the limit passes or the application quits. A finished worker leaves its results
// in the same buffer, which is then unpacked into the caller's outputs. The hand-over is the only
// object both threads touch, and its mutex guards the buffer and the report once the worker runs.
// A time-out returns this message in place of a body, so only the report tells the two apart for
// certain.
const Text& TimeoutMessage() {
    // "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"
    static const Text message =
        "\xb3\xac\xca\xb1\xb7\xb5\xbb\xd8\xa3\xac\xd6\xb8\xb6\xa8\xcd\xf8\xd5\xbe\xb2\xbb\xc4\xdc"
        "\xb7\xc3\xce\xca\xa3\xac\xbb\xf2\xd5\xdf\xc4\xe3\xb5\xc4\xcd\xf8\xc2\xe7\xb3\xf6\xcf\xd6"
        "\xce\xca\xcc\xe2\xa3\xac\xc4\xe3\xbf\xc9\xd2\xd4\xb0\xd1\xb2\xce\xca\xfd\xd6\xd0\xb5\xc4"
        "\xa3\xa2\xb3\xac\xca\xb1\xb7\xb5\xbb\xd8\xa3\xa2\xb5\xc4\xd6\xb5\xc9\xe8\xd6\xc3\xb3\xa4"
        "\xd2\xbb\xd0\xa9\xa1\xa3";
    return message;
}

Bytes HttpFetch(HttpStack& stack, Text& url, const HttpFetchOptions& options) {
    // Taken first, so that preparing the request counts against its limit too.
    const WaitClock::time_point start = WaitClock::now();
    if (TrimBlanks(url).empty()) {
        if (options.report) {
            *options.report = HttpFetchReport{};
            options.report->failure = HttpFailure::Other;
            options.report->detail = "no address";
        }
        return {};
    }
    const bool allowRedirect = options.allowRedirect.value_or(true);
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0)
        url = "http://" + url;

    using S = HttpRequestRecord::Slot;
    HttpRequestRecord record;
    record.slot[S::Url] = url;
    record.slot[S::Method] = options.method == HttpMethod::Post ? "POST" : "GET";
    record.slot[S::Proxy] = options.proxy;
    record.slot[S::Headers] = options.headers;
    record.slot[S::Body] = options.body;
    record.slot[S::Cookies] = options.cookies;
    // The worker compares this slot with the same two bytes for true; any other content means no
    // redirects.
    record.slot[S::Redirect] = allowRedirect ? "\xD5\xE6" : "\xBC\xD9";  // GBK "真" / "假"

    // Shared ownership, because a worker abandoned at the limit may still use the hand-over after
    // this function has returned.
    auto handOver = std::make_shared<HttpHandOver>();
    // No lock is needed yet: the worker learns of the hand-over only at Start.
    handOver->buffer = WriteRecord(record);
    handOver->settings.caBundle = stack.CaBundle();

    long long limitMs = stack.DefaultTimeLimit().count();
    // Multiplying by 1000.0 works in double, so a limit of 3000000 seconds does not overflow int.
    // A negative limit becomes 0.
    if (options.timeLimit)
        limitMs = std::max(0LL, static_cast<long long>(std::trunc(*options.timeLimit * 1000.0)));
    const WaitClock::time_point deadline = start + std::chrono::milliseconds(limitMs);

    // A thread that cannot start leaves the wait to run into the limit.
    stack.Workers().Start(handOver);
    // A worker that has finished counts as finished, even at the limit.
    const WaitEnd end =
        WaitWithEvents([&handOver] { return handOver->Done(); }, deadline, handOver->waker);
    // Rounds up: 1500 ms gives 2 seconds, 60000 ms gives 60.
    const int limitSeconds = static_cast<int>((limitMs + 999) / 1000);
    if (end != WaitEnd::Done) {
        // Sets the flag and wakes the worker's transfer. The caller's pointers are never handed to
        // the worker, so one that finishes late cannot write through them.
        handOver->Cancel();
        if (options.report) {
            *options.report = HttpFetchReport{};
            options.report->failure =
                end == WaitEnd::TimedOut ? HttpFailure::TimedOut : HttpFailure::Cancelled;
            options.report->timeLimitSeconds = limitSeconds;
        }
        // Abandoned when the application quits: nobody is left to read a message.
        return end == WaitEnd::TimedOut ? TimeoutMessage() : Bytes();
    }

    Bytes buffer;
    {
        std::lock_guard lock(handOver->mutex);
        buffer = std::move(handOver->buffer);
        if (options.report) {
            *options.report = handOver->report;
            // The worker's report lacks the limit, which only this side knows.
            options.report->timeLimitSeconds = limitSeconds;
        }
    }
    // Taken over, not copied: a body of many megabytes must not stall the window's thread.
    std::optional<HttpRequestRecord> answer = ReadRecord(std::move(buffer));
    if (!answer) return {};
    // On the way back the slots change meaning: Cookies holds the raw headers, Method the received
    // cookies and Url the body.
    if (options.returnedHeaders) *options.returnedHeaders = AsText(answer->slot[S::Cookies]);
    if (options.returnedCookies) *options.returnedCookies = AsText(answer->slot[S::Method]);
    switch (options.resultEncoding) {
        case ResultEncoding::Utf8:
            return Utf8ToAnsi(AsText(answer->slot[S::Url]));
        case ResultEncoding::Big5:
            return Big5ToGbkSimplified(AsText(answer->slot[S::Url]));
        case ResultEncoding::Raw:
            break;
    }
    // The slot is a member and not a local variable, so without std::move the body would be
    // copied.
    return std::move(answer->slot[S::Url]);
}

}  // namespace luckycode
