// Tests of splitting request URLs into host, path and port.
#include <gtest/gtest.h>

#include "text/UrlParts.h"

namespace luckycode {
namespace {

// One row of the table. The host is expected in lower case, the path keeps its query or fragment,
// and the port falls back to the scheme's default when the URL names none.
struct UrlCase {
    const char* name;
    Text url;
    Text host;
    Text path;
    int port;
};

class UrlPartsTest : public testing::TestWithParam<UrlCase> {};

// Checks with EXPECT, not ASSERT, so a wrong host does not hide a wrong path or port in the same
// row.
TEST_P(UrlPartsTest, Splits) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlPath(c.url), c.path);
    EXPECT_EQ(UrlPort(c.url), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlPartsTest,
    testing::Values(UrlCase{"hostPortPath", "http://HostA:81/a/b", "hosta", "/a/b", 81},
                    UrlCase{"httpsNoPath", "https://hostA", "hosta", "/", 443},
                    UrlCase{"httpsWithPort", "https://hostA:8443/x", "hosta", "/x", 8443},
                    UrlCase{"upperCaseScheme", "HTTP://hostA/a", "hosta", "/a", 80},
                    UrlCase{"upperCaseHttpsScheme", "HTTPS://hostA/", "hosta", "/", 443},
                    UrlCase{"queryWithoutPath", "http://hostA?x=1", "hosta", "/?x=1", 80},
                    UrlCase{"fragmentWithoutPath", "http://hostA#top", "hosta", "/#top", 80},
                    UrlCase{"pathWithQuery", "http://hostA/a/b?c=d", "hosta", "/a/b?c=d", 80},
                    UrlCase{"portOnly", "http://hostA:82", "hosta", "/", 82},
                    UrlCase{"noScheme", "hostA:83/a", "hosta", "/a", 83},
                    UrlCase{"emptyPort", "http://hostA:/a", "hosta", "/a", 0},
                    UrlCase{"portNotNumber", "http://hostA:abc/", "hosta", "/", 0},
                    UrlCase{"portWithTrailingText", "http://hostA:84x/", "hosta", "/", 84},
                    UrlCase{"userInfo", "http://u:pw@hostA:85/p", "hosta", "/p", 85},
                    UrlCase{"ipv6", "http://[::1]:86/p", "[::1]", "/p", 86},
                    UrlCase{"slashInQuery", "http://hostA?r=/x", "hosta", "/?r=/x", 80},
                    UrlCase{"empty", "", "", "/", 80}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode
