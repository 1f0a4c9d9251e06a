// One HTTP request on a worker thread under a time limit, waited for with events dispatched.
#pragma once

#include <optional>
#include <string>

#include "http/HttpFailure.h"
#include "text/Text.h"

namespace luckycode {

class HttpStack;

// How HttpFetch returns the body: as it came, UTF-8 converted to GBK, or BIG5 converted to
// simplified GBK.
enum class ResultEncoding { Raw, Utf8, Big5 };

enum class HttpMethod { Get, Post };

// Every parameter but the URL; a member left as it is counts as not given.
struct HttpFetchOptions {
    HttpMethod method = HttpMethod::Get;
    Text proxy;                       // "host:port" of an HTTP proxy, used for http URLs
    Text headers;                     // extra header lines, each ending in "\r\n"
    Bytes body;                       // sent with POST only
    Text cookies;                     // sent instead of the store's cookies when not empty
    std::optional<int> timeLimit;     // seconds; the stack's default (60) when not given
    Text* returnedHeaders = nullptr;  // raw response headers, written when given
    ResultEncoding resultEncoding = ResultEncoding::Raw;
    Text* returnedCookies = nullptr;    // "name=value;" of every cookie set, when given
    std::optional<bool> allowRedirect;  // true when not given
    HttpFetchReport* report = nullptr;  // written when given
};

// The timeout message, GBK.
const Text& TimeoutMessage();

// Performs one request. `url` gets "http://" in front when it starts with neither "http://"
// nor "https://" (the caller's variable sees it). Returns the body as `resultEncoding` says,
// the timeout message when the limit passes first, empty for a blank URL or no answer. While
// it waits, the calling thread's events are dispatched; nested calls each keep their own limit.
Bytes HttpFetch(HttpStack& stack, Text& url, const HttpFetchOptions& options = {});

}  // namespace luckycode
