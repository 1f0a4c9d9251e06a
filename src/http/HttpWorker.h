// The request worker: one HTTP request with libcurl on its own thread, and its hand-over.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/WaitWithEvents.h"
#include "http/HttpFetch.h"
#include "text/Text.h"

namespace luckycode {

class CookieStore;
class CurlMulti;
class CurlShare;
class HttpsHosts;
class TrustStore;

// Settings of the stack that a worker copies when it starts.
struct HttpWorkerSettings {
    std::string caBundle;  // CA file in place of the system's bundle; empty: the system's
};

// What the workers of one stack share; every member outlives the workers.
struct HttpWorkerShared {
    CookieStore& cookies;
    HttpsHosts& httpsHosts;
    CurlShare& curlShare;
    TrustStore& trustStore;
};

// What the caller and its worker share, through a std::shared_ptr held by both; everything the
// worker touches lives here or on its own stack, so an abandoned worker never reaches freed
// memory of the caller.
struct HttpHandOver {
    std::mutex mutex;
    Bytes buffer;       // the record (WriteRecord); guarded by mutex
    bool done = false;  // the worker has written back or given up; guarded by mutex
    // Woken once by the worker when done; a wake after the caller stopped waiting does nothing.
    std::shared_ptr<WaitWaker> waker = std::make_shared<WaitWaker>();
    // Wakes the worker out of its wait on the network while it runs; guarded by mutex.
    std::function<void()> interrupt;
    HttpFetchReport
        report;  // what became of the request, written with the record; guarded by mutex
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};  // the worker thread has left HttpWorker
    HttpWorkerSettings settings;

    // Makes the worker stop as soon as it can and drop its results. Safe from any thread.
    void Cancel();
    bool Done();
};

// Reads the record from `handOver.buffer`, performs the request hop by hop, stores every cookie
// the responses set in the shared cookie store and every https policy they state in the known
// hosts, and writes the record back unless cancelled: slot 0 the body, slot 1 the received
// cookies, slot 5 the raw headers of the final response; and `handOver.report`, which tells a
// failure by its reason and a request libcurl sent a second time. `multi` is the multi handle the
// calling thread keeps for all its requests, whose connections stay open for the next; without one
// (libcurl could not make it), nothing is sent and the answer is empty.
void HttpWorker(HttpHandOver& handOver, const HttpWorkerShared& shared, CurlMulti& multi);

// What the record's Redirect slot holds, GBK: "真" when redirects are followed, "假" when not.
const Text& RedirectFlag(bool follow);

// The pieces of the request, exposed for the tests.

// The agent: the value of a "User-Agent:" line (blanks trimmed), else the default agent.
Text AgentFor(const Text& headers);
// The header text without its Cookie line: the caller's lines, then the default lines for
// `method` ("GET" or "POST") and `body`; "RefererNo" cut out.
Text BuildHeaderText(const Text& url, const Text& method, const Text& headers, const Bytes& body);

}  // namespace luckycode
