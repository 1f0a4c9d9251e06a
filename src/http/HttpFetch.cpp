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

const Text& TimeoutMessage() {
    static const Text message =
        Gbk("超时返回，指定网站不能访问，或者你的网络出现问题，"
            "你可以把参数中的＂超时返回＂的值设置长一些。");
    return message;
}

Bytes HttpFetch(HttpStack& stack, Text& url, const HttpFetchOptions& options) {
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
    record.slot[S::Redirect] = RedirectFlag(allowRedirect);

    auto handOver = std::make_shared<HttpHandOver>();
    handOver->buffer = WriteRecord(record);
    handOver->settings.caBundle = stack.CaBundle();

    long long limitMs = stack.DefaultTimeLimit().count();
    if (options.timeLimit)
        limitMs = std::max(0LL, static_cast<long long>(std::trunc(*options.timeLimit * 1000.0)));
    const WaitClock::time_point deadline = start + std::chrono::milliseconds(limitMs);

    // A thread that cannot start leaves the wait to run into the limit.
    stack.Workers().Start(handOver);
    // A worker that has finished counts as finished, even at the limit.
    const WaitEnd end =
        WaitWithEvents([&handOver] { return handOver->Done(); }, deadline, handOver->waker);
    const int limitSeconds = static_cast<int>((limitMs + 999) / 1000);
    if (end != WaitEnd::Done) {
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
            options.report->timeLimitSeconds = limitSeconds;
        }
    }
    // Taken over, not copied: a body of many megabytes must not stall the window's thread.
    std::optional<HttpRequestRecord> answer = ReadRecord(std::move(buffer));
    if (!answer) return {};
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
    return std::move(answer->slot[S::Url]);
}

}  // namespace luckycode
