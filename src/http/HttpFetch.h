// One HTTP request on a worker thread under a time limit, waited for with events dispatched.
#pragma once

#include <optional>

#include "text/Text.h"

namespace luckycode {

class HttpStack;

// How HttpFetch returns the body: 0 (and any other value) raw, 1 UTF-8 to GBK, 2 BIG5 to
// simplified GBK.
enum ResultEncoding { ResultRaw = 0, ResultUtf8 = 1, ResultBig5 = 2 };

// Every parameter but the URL; a member left as it is counts as not given.
struct HttpFetchOptions {
    int method = 0;                   // 1 is POST, anything else GET
    Text proxy;                       // "host:port" of an HTTP proxy, used for http URLs
    Text headers;                     // extra header lines, each ending in "\r\n"
    Bytes body;                       // sent with POST only
    Text cookies;                     // sent instead of the store's cookies when not empty
    std::optional<int> timeLimit;     // seconds; 60 when not given
    Text* returnedHeaders = nullptr;  // raw response headers, written when given
    int resultEncoding = ResultRaw;
    Text* returnedCookies = nullptr;    // "name=value;" of every cookie set, when given
    std::optional<bool> allowRedirect;  // true when not given
};

// The timeout message, GBK.
const Text& TimeoutMessage();

// Performs one request. `url` gets "http://" in front when it starts with neither "http://"
// nor "https://" (the caller's variable sees it). Returns the body as `resultEncoding` says,
// the timeout message when the limit passes first, empty for a blank URL or no answer. While
// it waits, the calling thread's events are dispatched; nested calls each keep their own limit.
Bytes HttpFetch(HttpStack& stack, Text& url, const HttpFetchOptions& options = {});

}  // namespace luckycode
