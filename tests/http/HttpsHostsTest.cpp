// The memory of hosts that speak https: upgrades, Strict-Transport-Security and the rewritten URL.
#include <gtest/gtest.h>

#include "http/HttpsHosts.h"

namespace luckycode {
namespace {

using Clock = HttpsHosts::Clock;
using namespace std::chrono_literals;

TEST(HttpsHosts, UpgradeRewritesOnlyKnownPlainHttpUrls) {
    HttpsHosts hosts;
    hosts.NoteUpgrade("act.example.com", 443);
    hosts.NoteUpgrade("draw.example.com", 8443);
    const struct {
        const char* name;
        Text url;
        Text expected;
    } rows[] = {
        {"known host, default port", "http://act.example.com/cf/x.php?sKey=AB&t=0.5",
         "https://act.example.com/cf/x.php?sKey=AB&t=0.5"},
        {"known host, port of the plain site", "http://act.example.com:8080/p",
         "https://act.example.com/p"},
        {"upgrade named another port", "http://draw.example.com:8080/ams/ame/ame.php?a=1",
         "https://draw.example.com:8443/ams/ame/ame.php?a=1"},
        {"scheme in capitals", "HTTP://act.example.com/p", "https://act.example.com/p"},
        {"host in capitals", "http://ACT.example.com/p", "https://ACT.example.com/p"},
        {"unknown host stays", "http://www.example.com/p", "http://www.example.com/p"},
        {"parent domain is not covered by an upgrade", "http://example.com/p",
         "http://example.com/p"},
        {"https stays", "https://act.example.com:9/p", "https://act.example.com:9/p"},
        {"no scheme stays", "act.example.com/p", "act.example.com/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hosts.Upgrade(row.url), row.expected);
    }
}

TEST(HttpsHosts, StrictTransportSecurity) {
    const Clock::time_point now = Clock::now();
    const struct {
        const char* name;
        Text value;
        Text url;        // asked right after the header
        Text expected;
    } rows[] = {
        {"max-age makes the host https", "max-age=31536000", "http://a.example.com/p",
         "https://a.example.com/p"},
        {"port 80 becomes 443", "max-age=60", "http://a.example.com:80/p", "https://a.example.com/p"},
        {"another port stays", "max-age=60", "http://a.example.com:8080/p",
         "https://a.example.com:8080/p"},
        {"quoted max-age, other directives", "preload; max-age=\"60\" ; includeSubDomains",
         "http://a.example.com/p", "https://a.example.com/p"},
        {"letter case of the directive", "Max-Age=60", "http://a.example.com/p",
         "https://a.example.com/p"},
        {"no max-age is ignored", "includeSubDomains", "http://a.example.com/p",
         "http://a.example.com/p"},
        {"a malformed max-age is ignored", "max-age=abc", "http://a.example.com/p",
         "http://a.example.com/p"},
        {"a negative max-age is ignored", "max-age=-5", "http://a.example.com/p",
         "http://a.example.com/p"},
        {"zero is not https", "max-age=0", "http://a.example.com/p", "http://a.example.com/p"},
        {"subdomains are not covered without includeSubDomains", "max-age=60",
         "http://b.a.example.com/p", "http://b.a.example.com/p"},
        {"includeSubDomains covers them", "max-age=60; includeSubDomains",
         "http://b.a.example.com/p", "https://b.a.example.com/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpsHosts hosts;
        hosts.NoteStrictTransport("a.example.com", row.value, now);
        EXPECT_EQ(hosts.Upgrade(row.url, now), row.expected);
    }
}

TEST(HttpsHosts, StrictTransportSecurityExpiresAndIsWithdrawn) {
    const Clock::time_point now = Clock::now();
    HttpsHosts hosts;
    hosts.NoteStrictTransport("a.example.com", "max-age=60", now);
    EXPECT_TRUE(hosts.IsKnown("a.example.com", now + 59s));
    EXPECT_FALSE(hosts.IsKnown("a.example.com", now + 61s));

    hosts.NoteStrictTransport("a.example.com", "max-age=60", now);
    hosts.NoteStrictTransport("a.example.com", "max-age=0", now);
    EXPECT_FALSE(hosts.IsKnown("a.example.com", now));

    // An upgrade the host did is not undone by its header.
    hosts.NoteUpgrade("a.example.com", 443);
    hosts.NoteStrictTransport("a.example.com", "max-age=0", now);
    EXPECT_TRUE(hosts.IsKnown("a.example.com", now + 3600s));
}

TEST(HttpsHosts, WhichRedirectsAreUpgrades) {
    const struct {
        const char* name;
        Text from;
        Text to;
        bool upgrade;
    } rows[] = {
        {"same address on https", "http://h.example.com/p?q=1", "https://h.example.com/p?q=1", true},
        {"another port", "http://h.example.com:8080/p", "https://h.example.com:8443/p", true},
        {"root without a path", "http://h.example.com", "https://h.example.com/", true},
        {"another path", "http://h.example.com/p", "https://h.example.com/login", false},
        {"another query", "http://h.example.com/p?q=1", "https://h.example.com/p?q=2", false},
        {"another host", "http://h.example.com/p", "https://login.example.com/p", false},
        {"http to http", "http://h.example.com/p", "http://h.example.com:81/p", false},
        {"https to https", "https://h.example.com/p", "https://h.example.com/p", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsHttpsUpgrade(row.from, row.to), row.upgrade);
    }
}

}  // namespace
}  // namespace luckycode
