// Tests of the request pieces the worker builds: agent, header text, URL bytes.
#include <gtest/gtest.h>

#include "http/HttpWorker.h"
#include "support/RequestLines.h"
#include "text/UrlParts.h"

namespace luckycode {
namespace {

// The shared line carries no line end, so it is added here to match whole header lines.
const Text kAccept = Text(testing::kAcceptLine) + "\r\n";
const char kUrl[] = "http://hostA.invalid/p?q=1";
// The expected Referer is the address of the request itself.
const Text kReferer = Text("Referer: ") + kUrl + "\r\n";
const Text kLanguage = Text(testing::kLanguageLine) + "\r\n";

TEST(HttpWorker, HeaderText) {
    // The expected order is the caller's headers, then Accept, Referer and Accept-Language, then
    // the content lines. A caller's own Accept-Language drops both Accept lines but not the
    // Referer. Cutting the RefererNo marker leaves its line break, so "X-A: 1" is followed by an
    // empty line.
    const struct {
        const char* name;
        Text method;
        Text headers;
        Bytes body;
        Text expected;
    } rows[] = {
        {"plain GET", "GET", "", "", kAccept + kReferer + kLanguage},
        {"language suppresses both Accept lines", "GET", "Accept-Language: en\r\n", "",
         "Accept-Language: en\r\n" + kReferer},
        {"own Referer kept", "GET", "Referer: http://x.invalid/\r\n", "",
         Text("Referer: http://x.invalid/\r\n") + kAccept + kLanguage},
        {"marker cut, its line break stays", "GET", "X-A: 1\r\nRefererNo\r\n", "",
         Text("X-A: 1\r\n\r\n") + kAccept + kLanguage},
        {"lower-case marker kept, no Referer", "GET", "refererno\r\n", "",
         Text("refererno\r\n") + kAccept + kLanguage},
        {"POST with a body", "POST", "", "a=1",
         kAccept + kReferer + kLanguage +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"},
        {"POST counts bytes, zeros too", "POST", "Content-Type: text/plain\r\n",
         Bytes("\xD6\xD0\0z", 4),
         Text("Content-Type: text/plain\r\n") + kAccept + kReferer + kLanguage +
             "Content-Length: 4\r\n"},
        {"empty POST gets no content lines", "POST", "", "", kAccept + kReferer + kLanguage},
        {"GET ignores the body", "GET", "", "a=1", kAccept + kReferer + kLanguage},
    };
    // Kept as bytes, the four-byte body with a zero inside must count as 4, not 2.
    for (const auto& row : rows)
        EXPECT_EQ(BuildHeaderText(kUrl, row.method, row.headers, row.body), row.expected)
            << row.name;
}

TEST(HttpWorker, Agent) {
    // The header name matches in any case and the blank after the colon is optional. A User-Agent
    // line without a line end gives an empty agent, not the default one.
    const struct {
        const char* name;
        Text headers;
        Text agent;
    } rows[] = {
        {"default", "Accept: */*\r\n", testing::kDefaultAgent},
        {"none at all", "", testing::kDefaultAgent},
        {"given", "User-Agent: Foo/1\r\n", "Foo/1"},
        {"any case, no blank", "user-agent:Foo\r\n", "Foo"},
        {"last line without line end", "X: 1\r\nUser-Agent: Foo", ""},
    };
    // A failed expectation does not stop the loop, so the row's name tells which case broke.
    for (const auto& row : rows) EXPECT_EQ(AgentFor(row.headers), row.agent) << row.name;
}

TEST(HttpWorker, RequestUrlBytes) {
    // Blanks, control bytes, DEL and bytes from 0x80 up become % and two upper-case hex digits, so
    // a tab (0x09) turns into %09. An existing %41 must pass unchanged, as escaping its percent
    // sign would give %2541.
    const struct {
        const char* name;
        Text url;
        Text encoded;
    } rows[] = {
        {"plain", "http://h.invalid/a?b=c&d=%41#f", "http://h.invalid/a?b=c&d=%41#f"},
        {"tab", "http://h.invalid/e?sKey=AB\tCD", "http://h.invalid/e?sKey=AB%09CD"},
        {"space and controls", "http://h.invalid/ a\r\n\x01", "http://h.invalid/%20a%0D%0A%01"},
        {"DEL and GBK", "http://h.invalid/\x7F\xD6\xD0", "http://h.invalid/%7F%D6%D0"},
        {"quotes and braces stay", "http://h.invalid/\"{}|", "http://h.invalid/\"{}|"},
    };
    for (const auto& row : rows) EXPECT_EQ(EncodeRequestUrl(row.url), row.encoded) << row.name;
}

}  // namespace
}  // namespace luckycode
