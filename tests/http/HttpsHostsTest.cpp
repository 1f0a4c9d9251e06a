// The memory of hosts that speak https: named hosts, upgrades, Strict-Transport-Security and the
// rewritten URL.
#include <gtest/gtest.h>

#include "core/ServiceHosts.h"
#include "http/HttpsHosts.h"

namespace luckycode {
namespace {

using Clock = HttpsHosts::Clock;
using namespace std::chrono_literals;

// Pins what HttpsHosts learns about hosts and how that turns http URLs into https ones. Three
// sources feed it: upgrades seen on a plain port, Strict-Transport-Security headers with a
// lifetime, and the hosts in the service's settings. Upgrade then rewrites a URL from that memory,
// and ServiceUrlFor also weighs the scheme of the page that makes the request. Time is passed in
// as a value, so expiry is tested without sleeping. IsHttpsUpgrade is tested apart, as a plain
// comparison of two URLs.
TEST(HttpsHosts, UpgradesAreRememberedPerHostAndPort) {
    HttpsHosts hosts;
    // The arguments are host, plain port and https port. An https port of 443 is left out of the
    // rewritten URL, while 8443 is written: draw.example.com:8080 becomes draw.example.com:8443.
    hosts.NoteUpgrade("act.example.com", 80, 443);
    hosts.NoteUpgrade("draw.example.com", 8080, 8443);
    const struct {
        const char* name;
        Text url;
        Text expected;
    } rows[] = {
        {"known host, default port", "http://act.example.com/cf/x.php?sKey=AB&t=0.5",
         "https://act.example.com/cf/x.php?sKey=AB&t=0.5"},
        {"port 80 written out", "http://act.example.com:80/p", "https://act.example.com/p"},
        {"another plain port of the host is not covered", "http://act.example.com:8080/p",
         "http://act.example.com:8080/p"},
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
        // The host is matched without regard to case but keeps its spelling, so ACT.example.com
        // stays in capitals, while the scheme comes out in lower case. URLs that are not rewritten
        // must come back unchanged.
        EXPECT_EQ(hosts.Upgrade(row.url), row.expected);
    }
}

// Each row sends one header and asks for one URL. The directives may come in another order, with
// spaces around the semicolons and a quoted number: `preload; max-age="60" ; includeSubDomains`
// counts as 60 seconds.
TEST(HttpsHosts, StrictTransportSecurity) {
    // The same instant is used for noting and asking, so a max-age of 60 cannot run out between
    // the two calls on a slow machine.
    const Clock::time_point now = Clock::now();
    const struct {
        const char* name;
        Text host;  // that sent the header
        Text value;
        Text url;  // asked right after the header
        Text expected;
    } rows[] = {
        {"max-age makes the host https", "a.example.com", "max-age=31536000",
         "http://a.example.com/p", "https://a.example.com/p"},
        {"port 80 becomes 443", "a.example.com", "max-age=60", "http://a.example.com:80/p",
         "https://a.example.com/p"},
        // A plain port never speaks TLS: without an upgrade or a named port, 443.
        {"another plain port goes to 443", "a.example.com", "max-age=60",
         "http://a.example.com:8080/p", "https://a.example.com/p"},
        {"quoted max-age, other directives", "a.example.com",
         "preload; max-age=\"60\" ; includeSubDomains", "http://a.example.com/p",
         "https://a.example.com/p"},
        {"no max-age is ignored", "a.example.com", "includeSubDomains", "http://a.example.com/p",
         "http://a.example.com/p"},
        {"a repeated directive is ignored whole", "a.example.com", "max-age=60; max-age=60",
         "http://a.example.com/p", "http://a.example.com/p"},
        {"zero is not https", "a.example.com", "max-age=0", "http://a.example.com/p",
         "http://a.example.com/p"},
        {"an IPv4 host is ignored", "127.0.0.1", "max-age=60", "http://127.0.0.1/p",
         "http://127.0.0.1/p"},
        {"an IPv6 host is ignored", "[::1]", "max-age=60", "http://[::1]/p", "http://[::1]/p"},
        {"a name that looks numeric at the start is a name", "1.example.com", "max-age=60",
         "http://1.example.com/p", "https://1.example.com/p"},
        {"subdomains are not covered without includeSubDomains", "a.example.com", "max-age=60",
         "http://b.a.example.com/p", "http://b.a.example.com/p"},
        {"includeSubDomains covers them", "a.example.com", "max-age=60; includeSubDomains",
         "http://b.a.example.com/p", "https://b.a.example.com/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Most rows use a.example.com, so each needs an empty memory: an entry left by an earlier
        // row would turn the rows that expect plain http into https.
        HttpsHosts hosts;
        // The call reports nothing back, so an ignored header shows only in Upgrade returning the
        // URL unchanged.
        hosts.NoteStrictTransport(row.host, row.value, now);
        EXPECT_EQ(hosts.Upgrade(row.url, now), row.expected);
    }
}

TEST(HttpsHosts, StrictTransportSecurityExpiresAndIsWithdrawn) {
    const Clock::time_point now = Clock::now();
    HttpsHosts hosts;
    hosts.NoteStrictTransport("a.example.com", "max-age=60", now);
    // The two questions lie one second on either side of the 60 second lifetime; what happens at
    // exactly 60 is not fixed here.
    EXPECT_TRUE(hosts.IsKnown("a.example.com", now + 59s));
    EXPECT_FALSE(hosts.IsKnown("a.example.com", now + 61s));

    // Noted again so that a live entry surely exists for max-age=0 to withdraw, whatever the
    // question at 61 seconds did to the first one.
    hosts.NoteStrictTransport("a.example.com", "max-age=60", now);
    hosts.NoteStrictTransport("a.example.com", "max-age=0", now);
    EXPECT_FALSE(hosts.IsKnown("a.example.com", now));

    // An upgrade the host did is not undone by its header.
    hosts.NoteUpgrade("a.example.com", 80, 443);
    // A max-age of 0 takes back only what a header gave. The upgrade stands on its own and has no
    // lifetime from the header, hence the question an hour later.
    hosts.NoteStrictTransport("a.example.com", "max-age=0", now);
    EXPECT_TRUE(hosts.IsKnown("a.example.com", now + 3600s));
}

TEST(HttpsHosts, TheHttpsPortIsTheUpgradesThenTheNamedOneThen443) {
    ServiceHosts service;
    service.promotionHost = "https://127.0.0.1:18943";
    service.activityHost = "127.0.0.1:18941";
    service.drawHost = "http://draw.example.com:81";
    HttpsHosts hosts;
    hosts.NoteServiceHosts(service);
    // The host now has two candidate https ports. The upgrade belongs to plain port 18950 alone,
    // so 18950 goes to 18951, while 18941 falls back to the named 18943.
    hosts.NoteUpgrade("127.0.0.1", 18950, 18951);
    const struct {
        const char* name;
        Text page;
        Text url;
        Text expected;
    } rows[] = {
        // An https page's session calls the service on https, on the host's https port.
        {"bare host, https page: the port the variables name", "https://127.0.0.1:18943/live.html",
         "http://127.0.0.1:18941/cf/x.php?sKey=AB", "https://127.0.0.1:18943/cf/x.php?sKey=AB"},
        {"a port an upgrade named wins", "https://127.0.0.1:18943/", "http://127.0.0.1:18950/p",
         "https://127.0.0.1:18951/p"},
        {"a host nothing names: 443", "https://127.0.0.1:18943/",
         "http://draw.example.com:81/ams/ame/ame.php?a=1",
         "https://draw.example.com/ams/ame/ame.php?a=1"},
        {"an https url stays", "https://127.0.0.1:18943/", "https://act.example.com:8443/p",
         "https://act.example.com:8443/p"},
        {"http page keeps a url of an unknown host", "http://www.example.com/",
         "http://draw.example.com:81/p", "http://draw.example.com:81/p"},
        {"no page keeps the url", "", "http://draw.example.com/p", "http://draw.example.com/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With an https page even a host without any known https port is moved, to 443:
        // draw.example.com:81 loses its port and becomes https. With an http page or an empty one
        // the same host keeps its URL.
        EXPECT_EQ(ServiceUrlFor(hosts, row.page, row.url), row.expected);
    }
    // A named https host is https for every request, also where another variable names it bare.
    EXPECT_EQ(hosts.Upgrade("http://127.0.0.1:18941/cf/x.php"), "https://127.0.0.1:18943/cf/x.php");
    // A setting spelled with http does not make its host https. The table above has already
    // rewritten this host for an https page, so this also shows that such a rewrite is not
    // remembered.
    EXPECT_EQ(hosts.Upgrade("http://draw.example.com:81/p"), "http://draw.example.com:81/p");
}

// A redirect counts as an upgrade only from http to https on the same host with the same path and
// query. The port may differ, and a missing path equals "/". A redirect to a login page is
// therefore no proof that the host serves the same address on https.
TEST(HttpsHosts, WhichRedirectsAreUpgrades) {
    const struct {
        const char* name;
        Text from;
        Text to;
        bool upgrade;
    } rows[] = {
        {"same address on https", "http://h.example.com/p?q=1", "https://h.example.com/p?q=1",
         true},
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
