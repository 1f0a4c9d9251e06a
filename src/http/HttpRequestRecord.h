// The request record and its hand-over between the caller and a request worker.
#pragma once

#include <array>
#include <optional>

#include "text/Text.h"

namespace luckycode {

// Seven slots; see HttpFetch and HttpWorker for what each carries each way.
struct HttpRequestRecord {
    enum Slot { Url = 0, Method, Proxy, Headers, Body, Cookies, Redirect };
    // Slot 0 also carries the response body back, slot 1 the received cookies and slot 5 the
    // raw response headers.
    // Named "slot", not "slots": Qt defines "slots" as a macro.
    std::array<Bytes, 7> slot;
};

// Each slot as a 32-bit little-endian count and its bytes, in slot order.
Bytes WriteRecord(const HttpRequestRecord& record);
// Reads exactly seven entries from the start of `buffer`; trailing bytes are ignored.
// Empty when the buffer ends before the seventh entry is complete.
std::optional<HttpRequestRecord> ReadRecord(const Bytes& buffer);
// The same, taking the buffer over: slot 0 (the body, which may be large) keeps the buffer's
// memory instead of being copied.
std::optional<HttpRequestRecord> ReadRecord(Bytes&& buffer);

}  // namespace luckycode
