// The one reader of answer headers: lines by name, Set-Cookie, Strict-Transport-Security,
// Retry-After and Location.
#include <gtest/gtest.h>

#include <QDateTime>

#include "http/HeaderLines.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// An empty list and a list holding one empty text are different results: a missing name, or a line
// with no colon, gives no value at all, while "Location:" with nothing behind it gives one empty
// value. Names match whole, so X-Set-Cookie does not count as Set-Cookie.
TEST(HeaderLines, ValuesOfTheLastAnswerByName) {
    // The first row is used again by its index after the loop, so it must stay first.
    const struct {
        const char* name;
        Text raw;
        Text wanted;
        std::vector<Text> values;
    } rows[] = {
        {"any letter case, blanks trimmed",
         "HTTP/1.1 200 OK\r\nSet-Cookie: sid=ab; path=/\r\nX-Set-Cookie: a=b\r\nset-cookie:k=v \r\n"
         "SET-COOKIE: flag\r\n\r\n",
         "Set-Cookie",
         {"sid=ab; path=/", "k=v", "flag"}},
        {"a bare line feed ends a line too",
         "HTTP/1.1 200 OK\nLocation: /a\nX: 1\n\n",
         "Location",
         {"/a"}},
        {"an earlier answer's lines do not count",
         "HTTP/1.1 302 Found\r\nSet-Cookie: a=1\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: b=2\r\n\r\n",
         "Set-Cookie",
         {"b=2"}},
        {"blank before the colon", "HTTP/1.1 200 OK\r\nRetry-After : 5\r\n", "Retry-After", {"5"}},
        {"a line without a colon is skipped",
         "HTTP/1.1 200 OK\r\nRetry-After\r\n",
         "Retry-After",
         {}},
        {"empty value", "HTTP/1.1 200 OK\r\nLocation:\r\n", "Location", {""}},
        {"a bare CR inside a value is a space",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX: 2\r\n",
         "Set-Cookie",
         {"a=1 X: 2"}},
        {"nothing at all", "", "Location", {}},
    };
    // Values are compared as lists, so their order counts too: they must come in the order of
    // their lines.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HeaderValues(row.raw, row.wanted), row.values);
    }
    // As the caller's outputs list them: the text before ";" and a ";" (none: ";" alone).
    EXPECT_EQ(ReceivedCookies(SetCookieValues(rows[0].raw)), "sid=ab;;;");
    // Above, "sid=ab; path=/" gives "sid=ab;", and the two values without a ";" give one ";" each.
    // An answer without Set-Cookie lines has no value to add, so the result is empty and not a
    // lone ";".
    EXPECT_EQ(ReceivedCookies(SetCookieValues("HTTP/1.1 200 OK\r\nX: 1\r\n\r\n")), "");
}

// One bad known directive voids the whole header: a max-age that is missing, repeated or not a
// plain number, or an includeSubDomains that is repeated or has a value. Unknown directives do no
// harm. A max-age of 0 is a policy of its own and not the same as an ignored header.
TEST(HeaderLines, StrictTransportSecurityAsRfc6797ReadsIt) {
    const struct {
        const char* name;
        Text value;
        std::optional<long long> maxAge;  // none: the header is ignored
        // Compared only where maxAge is given; in the ignored rows the false just fills the place.
        bool includeSubDomains;
    } rows[] = {
        {"max-age", "max-age=31536000", 31536000, false},
        {"quoted, other directives, blanks", "preload; max-age=\"60\" ; includeSubDomains", 60,
         true},
        {"letter case of the directives", "Max-Age=60; INCLUDESUBDOMAINS", 60, true},
        {"zero withdraws", "max-age=0", 0, false},
        {"unknown directives are skipped", "max-age=5; foo=bar; baz", 5, false},
        {"huge max-age is capped, not wrapped", "max-age=99999999999999999999999", 999999999999LL,
         false},
        {"no max-age", "includeSubDomains", std::nullopt, false},
        {"max-age without a value", "max-age", std::nullopt, false},
        {"not a number", "max-age=abc", std::nullopt, false},
        {"negative", "max-age=-5", std::nullopt, false},
        {"max-age twice", "max-age=60; max-age=60", std::nullopt, false},
        {"max-age twice, other case", "max-age=60; MAX-AGE=0", std::nullopt, false},
        {"includeSubDomains twice", "max-age=60; includeSubDomains; includesubdomains",
         std::nullopt, false},
        {"includeSubDomains with a value", "max-age=60; includeSubDomains=1", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<StrictTransport> policy = ReadStrictTransport(row.value);
        // A fatal check, because the lines below read both optionals: if only one of them held a
        // value, going on would read an empty one.
        ASSERT_EQ(policy.has_value(), row.maxAge.has_value());
        // Both are empty here, so the header was ignored as wanted and there are no fields to
        // compare.
        if (!policy) continue;
        EXPECT_EQ(policy->maxAgeSeconds, *row.maxAge);
        EXPECT_EQ(policy->includeSubDomains, row.includeSubDomains);
    }
}

TEST(HeaderLines, RetryAfterInEveryFormHttpAllows) {
    const auto now = std::chrono::system_clock::time_point(milliseconds(
        QDateTime::fromString("1994-11-06T08:49:37Z", Qt::ISODate).toMSecsSinceEpoch()));
    const struct {
        const char* name;
        Text headers;
        std::optional<milliseconds> retryAfter;
    } rows[] = {
        {"seconds", "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 120\r\n\r\n", seconds(120)},
        {"a short wait stays short", "HTTP/1.1 429 x\r\nRetry-After: 3\r\n\r\n", seconds(3)},
        {"name in lower case, blanks", "HTTP/1.1 200 OK\r\nretry-after:   5  \r\n\r\n", seconds(5)},
        {"huge seconds are capped", "HTTP/1.1 429 x\r\nRetry-After: 99999999999999\r\n\r\n",
         seconds(1LL << 31)},
        {"IMF-fixdate a minute on",
         "HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:50:37 GMT\r\n\r\n", seconds(60)},
        {"RFC 850 date a minute on",
         "HTTP/1.1 503 x\r\nRetry-After: Sunday, 06-Nov-94 08:50:37 GMT\r\n\r\n", seconds(60)},
        {"asctime date a minute on",
         "HTTP/1.1 503 x\r\nRetry-After: Sun Nov  6 08:50:37 1994\r\n\r\n", seconds(60)},
        {"date passed", "HTTP/1.1 503 x\r\nRetry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n\r\n",
         seconds(0)},
        // Past what the clock holds in nanoseconds (about 292 years): the longest wait.
        {"the last date there is",
         "HTTP/1.1 503 x\r\nRetry-After: Fri, 31 Dec 9999 23:59:59 GMT\r\n\r\n",
         seconds(1LL << 31)},
        {"a date 2^31 seconds on",
         "HTTP/1.1 503 x\r\nRetry-After: Fri, 24 Nov 2062 12:03:45 GMT\r\n\r\n",
         seconds(1LL << 31)},
        {"a date a second further is capped",
         "HTTP/1.1 503 x\r\nRetry-After: Fri, 24 Nov 2062 12:03:46 GMT\r\n\r\n",
         seconds(1LL << 31)},
        {"none", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n", std::nullopt},
        {"no headers at all", "", std::nullopt},
        {"not a number or a date", "HTTP/1.1 200 OK\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"negative", "HTTP/1.1 200 OK\r\nRetry-After: -5\r\n\r\n", std::nullopt},
        {"after a redirect, the last answer's",
         "HTTP/1.1 302 Found\r\nRetry-After: 10\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\n"
         "Retry-After: 20\r\n\r\n",
         seconds(20)},
        {"a redirect's line does not carry over",
         "HTTP/1.1 302 Found\r\nRetry-After: 10\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RetryAfterOf(row.headers, now), row.retryAfter);
    }
}

// How much of the request's URL is inherited depends on the form of Location: "/login?from=1"
// keeps scheme, host and port, "y.php" also keeps the directory /cf/, and "//other.example.com/p"
// keeps the scheme alone, so port 8080 is dropped with the host.
TEST(HeaderLines, RedirectTargetIsResolvedAgainstTheRequest) {
    // The port, the directory and the query are there so that each row shows which of them
    // survive; the request's own query never does.
    const Text from = "http://act.example.com:8080/cf/x.php?sKey=AB";
    const struct {
        const char* name;
        Text raw;
        // An empty target means there is nowhere to go: Location is missing, blank or cannot be
        // parsed as a URL. The three cases look the same to the caller.
        Text target;
    } rows[] = {
        {"absolute", "HTTP/1.1 301 x\r\nLocation: https://act.example.com/cf/x.php?sKey=AB\r\n",
         "https://act.example.com/cf/x.php?sKey=AB"},
        {"absolute path", "HTTP/1.1 302 x\r\nLocation: /login?from=1\r\n",
         "http://act.example.com:8080/login?from=1"},
        {"relative path", "HTTP/1.1 302 x\r\nLocation: y.php\r\n",
         "http://act.example.com:8080/cf/y.php"},
        {"scheme-relative", "HTTP/1.1 302 x\r\nlocation: //other.example.com/p\r\n",
         "http://other.example.com/p"},
        {"another scheme is kept for the caller to refuse",
         "HTTP/1.1 302 x\r\nLocation: ftp://f.example.com/a\r\n", "ftp://f.example.com/a"},
        {"a space is encoded", "HTTP/1.1 302 x\r\nLocation: /a b\r\n",
         "http://act.example.com:8080/a%20b"},
        {"a host that decodes to other bytes stays encoded",
         "HTTP/1.1 302 x\r\nLocation: //\xC8x/p\r\n", "http://%C8x/p"},
        {"the first of two", "HTTP/1.1 302 x\r\nLocation: /one\r\nLocation: /two\r\n",
         "http://act.example.com:8080/one"},
        {"none", "HTTP/1.1 302 x\r\nX: 1\r\n", ""},
        {"empty", "HTTP/1.1 302 x\r\nLocation: \r\n", ""},
        {"not a URL", "HTTP/1.1 302 x\r\nLocation: http://[::1\r\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RedirectTarget(row.raw, from), row.target);
    }
}

}  // namespace
}  // namespace luckycode
