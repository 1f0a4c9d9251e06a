// Tests of the cookie store: matching by domain, path and scheme, browser hooks, GetUrlCookie.
#include <gtest/gtest.h>

#include "http/CookieStore.h"
#include "http/HeaderLines.h"

namespace luckycode {
namespace {

// One store is filled with six cookies, then asked for the Cookie header of several addresses.
// Only four of the six can ever appear.
TEST(CookieStore, ResponseCookiesAreMatchedByDomainPathAndScheme) {
    CookieStore store;
    store.StoreFromResponse("http://www.a.invalid/x/page", "root=1; Path=/");
    store.StoreFromResponse("http://www.a.invalid/x/page", "deep=2; Path=/x");
    store.StoreFromResponse("http://www.a.invalid/", "wide=3; Domain=a.invalid; Path=/");
    store.StoreFromResponse("https://www.a.invalid/", "safe=4; Path=/; Secure; HttpOnly");
    store.StoreFromResponse("http://www.a.invalid/", "foreign=5; Domain=b.invalid");
    // A lifetime of zero has ended on arrival, so nothing is kept and no header below shows it.
    store.StoreFromResponse("http://www.a.invalid/", "gone=6; Path=/; Max-Age=0");

    // Longer paths come first and equal ones keep the order of storing, so deep=2 leads although
    // it was stored second. Path /x covers /x/y but not /xy, since a match has to end at a slash.
    // The host other.a.invalid gets only wide=3, the one cookie with a Domain attribute.
    const struct {
        const char* name;
        Text url;
        Text header;
    } rows[] = {
        {"root path", "http://www.a.invalid/", "root=1; wide=3"},
        {"deeper path first", "http://www.a.invalid/x/y", "deep=2; root=1; wide=3"},
        {"path prefix is not a parent", "http://www.a.invalid/xy", "root=1; wide=3"},
        {"secure over https", "https://www.a.invalid/", "root=1; wide=3; safe=4"},
        {"parent domain only", "http://other.a.invalid/x/", "wide=3"},
        {"other host", "http://b.invalid/", ""},
    };
    for (const auto& row : rows) {
        Text header = store.CookieHeaderFor(row.url);
        EXPECT_EQ(header, row.header) << row.name;
    }
}

// Cookies from responses are signalled through cookieStored so that the browser can learn of them.
// One that came from the browser must stay silent, or it would be handed back to where it came
// from.
TEST(CookieStore, ResponsesAreAnnouncedBrowserCookiesAreNot) {
    CookieStore store;
    QList<QNetworkCookie> stored;
    QObject::connect(&store, &CookieStore::cookieStored,
                     [&](const QNetworkCookie& c) { stored.append(c); });
    // Without a Domain attribute the cookie takes the bare host name, and without a Path the
    // directory of the request: /a/b gives /a.
    store.StoreFromResponse("http://h.invalid/a/b", "s=1; HttpOnly");
    ASSERT_EQ(stored.count(), 1);
    const QNetworkCookie cookie = stored.at(0);
    EXPECT_EQ(cookie.domain(), QStringLiteral("h.invalid"));
    EXPECT_EQ(cookie.path(), QStringLiteral("/a"));
    EXPECT_TRUE(cookie.isHttpOnly());
    EXPECT_EQ(store.CookieHeaderFor("http://h.invalid/a"), "s=1");
    // A path that merely begins with the same letters is no match.
    EXPECT_EQ(store.CookieHeaderFor("http://h.invalid/ab"), "");

    QNetworkCookie browser("skey", "@abc");
    browser.setDomain(".h.invalid");
    browser.setPath("/");
    store.InsertFromBrowser(browser, QUrl());
    // Still the one signal from the response.
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(store.CookieHeaderFor("http://www.h.invalid/"), "skey=@abc");
    // The browser's report that it removed an older value, arriving after the newer one: the
    // newer stays.
    QNetworkCookie older = browser;
    older.setValue("@old");
    // Name, domain and path are those of the stored cookie and only the value differs, so removal
    // has to compare the value too. Otherwise a late report would sign the user out.
    store.RemoveFromBrowser(older);
    EXPECT_EQ(store.CookieHeaderFor("http://www.h.invalid/"), "skey=@abc");
    store.RemoveFromBrowser(browser);
    EXPECT_EQ(store.CookieHeaderFor("http://www.h.invalid/"), "");
    // What is left is s=1, which neither removal concerned.
    EXPECT_EQ(store.AllCookies().size(), 1);
}

// Picks one value out of the cookies that apply to an address, or gives the whole header when the
// name is empty. A missing cookie and one with an empty value both come back as empty text, so a
// caller cannot tell them apart.
TEST(CookieStore, GetUrlCookieByName) {
    const struct {
        const char* name;
        std::vector<Text> setCookies;
        Text cookieName;
        Text value;
    } rows[] = {
        {"middle pair", {"a=1", "skey=abc", "b=2"}, "skey", "abc"},
        {"last pair", {"a=1", "skey=abc"}, "skey", "abc"},
        {"missing", {"a=1"}, "skey", ""},
        {"not the tail of a longer name", {"a=1", "xskey=5", "skey=abc"}, "skey", "abc"},
        {"name case ignored", {"SKEY=@Zx9"}, "skey", "@Zx9"},
        {"empty value", {"skey="}, "skey", ""},
        {"whole string without a name", {"a=1", "skey=abc"}, "", "a=1; skey=abc"},
    };
    for (const auto& row : rows) {
        // A new store for each row, so that no cookie of an earlier row can answer for a missing
        // one.
        CookieStore store;
        for (const Text& cookie : row.setCookies)
            store.StoreFromResponse("http://h.invalid/", cookie + "; Path=/");
        // The cookies were set over http by h.invalid. The lookup uses https, a capital letter in
        // the host, a port and a longer path, none of which may keep a plain cookie with Path=/
        // from matching.
        EXPECT_EQ(GetUrlCookie(store, "https://H.invalid:8443/some/page.html", row.cookieName),
                  row.value)
            << row.name;
    }
}

// A long value has to come back whole, and it must not hide the cookie stored after it.
TEST(CookieStore, GetUrlCookieHasNoSizeLimit) {
    CookieStore store;
    const Text big(9000, 'v');
    store.StoreFromResponse("http://h.invalid/", "big=" + big + "; Path=/");
    store.StoreFromResponse("http://h.invalid/", "skey=abc; Path=/");
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "big"), big);
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "skey"), "abc");
    // The full header is "big=" with 4 characters, the 9000 of the value, "; " with 2 and
    // "skey=abc" with 8, so 9014 in all.
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/").size(), 9000u + 4 + 2 + 8);
}

// Such a cookie is sent as the bare value, with no equals sign before it. Domain, path and Secure
// apply to it as to any other.
TEST(CookieStore, ALineWithoutEqualsIsACookieWithoutANameSentBackAsItsValue) {
    // All nameless cookies share the empty name, so "second" replaces "first" instead of standing
    // beside it. The default path here is /a, from /a/page, which is why /b gets nothing. A line
    // of blanks has neither name nor value and is dropped.
    const struct {
        const char* name;
        std::vector<Text> setCookies;  // each received from http://h.invalid/a/page
        Text url;
        Text header;
    } rows[] = {
        {"bare word", {"flag"}, "http://h.invalid/a/", "flag"},
        {"beside named cookies", {"a=1; Path=/", "flag; Path=/"}, "http://h.invalid/", "a=1; flag"},
        {"its path applies", {"flag; Path=/b"}, "http://h.invalid/a/", ""},
        {"its default path applies", {"flag"}, "http://h.invalid/b", ""},
        {"secure only over https", {"flag; Secure"}, "http://h.invalid/a/", ""},
        {"secure over https", {"flag; Secure"}, "https://h.invalid/a/", "flag"},
        {"a later one replaces it", {"first", "second"}, "http://h.invalid/a/", "second"},
        {"an empty line stores nothing", {" "}, "http://h.invalid/a/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CookieStore store;
        for (const Text& cookie : row.setCookies)
            store.StoreFromResponse("http://h.invalid/a/page", cookie);
        EXPECT_EQ(store.CookieHeaderFor(row.url), row.header);
    }

    // The second half follows one nameless cookie through the other ways out of the store: the
    // signal, the lookup by name and the full list.
    CookieStore store;
    QList<QNetworkCookie> announced;
    QObject::connect(&store, &CookieStore::cookieStored,
                     [&](const QNetworkCookie& c) { announced.append(c); });
    store.StoreFromResponse("http://h.invalid/", "skey=abc; Path=/");
    store.StoreFromResponse("http://h.invalid/", "flag");
    // An ASSERT, because at(1) below needs the second entry.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.at(1).name(), QByteArray());
    EXPECT_EQ(announced.at(1).value(), QByteArray("flag"));
    // An empty name asks for the whole header, not for the nameless cookie, so both cookies
    // appear.
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/"), "skey=abc; flag");
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "skey"), "abc");
    ASSERT_EQ(store.AllCookies().size(), 2);
    // The list also shows an empty name with the text as the value, the same form as in the
    // signal.
    EXPECT_EQ(store.AllCookies().at(1).name(), QByteArray());
    EXPECT_EQ(store.AllCookies().at(1).value(), QByteArray("flag"));
}

TEST(CookieStore, ADomainCookieReachesEveryHostOfTheDomain) {
    // As the browser reports a cookie set with Domain=example.com by login.example.com, and a
    // host-only one of that host.
    CookieStore store;
    QNetworkCookie skey("skey", "@abc");
    // The leading dot is what tells a domain cookie from a host-only one in the browser's reports;
    // the cookie h below has none.
    skey.setDomain(".example.com");
    skey.setPath("/");
    // The domain is already set on the cookie itself, so matching goes by that and not by the
    // address passed along.
    store.InsertFromBrowser(skey, QUrl("http://example.com/"));
    QNetworkCookie hostOnly("h", "1");
    hostOnly.setDomain("login.example.com");
    hostOnly.setPath("/");
    store.InsertFromBrowser(hostOnly, QUrl("http://login.example.com/"));
    // And one a response of another host of the site sets for the domain.
    store.StoreFromResponse("http://act.example.com/cf/x.php",
                            "uin=o1; Domain=example.com; Path=/");

    // All three cookies have the path /, so they are sent in the order in which they were stored:
    // skey, h, uin. The host-only h goes to login.example.com alone and not even to a name under
    // it. The name badexample.com ends in the same letters, but without a dot before them it is
    // another domain.
    const struct {
        const char* name;
        Text url;
        Text header;
    } rows[] = {
        {"the live page's host", "http://www.example.com:8080/radu/s5/live.html",
         "skey=@abc; uin=o1"},
        {"the redemption host", "http://act.example.com/cf/a.php?x=1", "skey=@abc; uin=o1"},
        {"the draw host", "http://draw.example.com/ams/ame/ame.php", "skey=@abc; uin=o1"},
        {"the sign-in host", "http://login.example.com/", "skey=@abc; h=1; uin=o1"},
        {"a name under the sign-in host", "http://x.login.example.com/", "skey=@abc; uin=o1"},
        {"the domain itself", "http://example.com/", "skey=@abc; uin=o1"},
        {"a name that only ends alike", "http://badexample.com/", ""},
        {"another domain", "http://www.example.org/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(store.CookieHeaderFor(row.url), row.header);
    }
    // The lookup by name follows the same rule: the live page's host sees the cookie set for its
    // domain, whatever the port.
    EXPECT_EQ(GetUrlCookie(store, "http://www.example.com:8080/radu/s5/live.html", "skey"), "@abc");
}

// RFC 6265 5.2-5.4 through the two calls every request makes. The cookies come from
// http://www.example.com; its subdomain is sub.www.example.com, its sibling other.example.com.
TEST(CookieStore, HostOnlyAndDomainCookiesAreKeptAndDeletedAsRfc6265Says) {
    // The path /a has no directory below the root, so a cookie set from here without a Path
    // attribute gets the path /. That is why many rows can leave Path out and still look the
    // cookie up at the root.
    const Text www = "http://www.example.com/a";
    const Text sub = "http://sub.www.example.com/x";
    // Shares only example.com with www, so it shows whether a cookie belongs to the domain or to
    // the one host.
    const Text sibling = "http://other.example.com/x";
    const Text past = "Thu, 01 Jan 1970 00:00:00 GMT";
    // Has to lie ahead of the clock when the test runs, since the rows using it need an Expires
    // that alone would keep the cookie.
    const Text future = "Fri, 01 Jan 2100 00:00:00 GMT";
    // Each row plays its responses in order and then checks one Cookie header. A deletion works
    // only if name, path and domain form all match: foo set by www without a Domain survives a
    // deletion from sibling, as that one names a host-only cookie of other.example.com. In the
    // expiry rows the second cookie has the value new, which tells three outcomes apart: foo=new
    // was stored, an empty header means deleted, foo=bar would mean ignored.
    const struct {
        const char* name;
        std::vector<std::pair<Text, Text>> responses;  // received from, Set-Cookie value
        Text url;
        Text header;
    } rows[] = {
        // No Domain attribute: host-only, for exactly the host that set it (5.3 step 6, 5.4).
        {"host-only to its host",
         {{www, "skey=@a; Path=/"}},
         "http://www.example.com/x",
         "skey=@a"},
        {"host-only on another port of its host",
         {{www, "skey=@a; Path=/"}},
         "http://www.example.com:8080/x",
         "skey=@a"},
        {"host-only not to a subdomain", {{www, "skey=@a; Path=/"}}, sub, ""},
        // A control character would break the Cookie line of later requests: the whole
        // Set-Cookie is ignored (RFC 6265bis 5.6 step 1).
        {"a line break in the value ignores the line",
         {{www, "skey=@a; Path=/"}, {www, "skey=@b\rX-Injected: 1; Path=/"}},
         "http://www.example.com/x",
         "skey=@a"},
        {"a control character in a nameless cookie ignores it",
         {{www, "c`\r)"}},
         "http://www.example.com/x",
         ""},
        {"a tab is no control character here",
         {{www, "t=a\tb; Path=/"}},
         "http://www.example.com/x",
         "t=a\tb"},
        {"host-only not to a sibling", {{www, "skey=@a; Path=/"}}, sibling, ""},
        {"host-only not to the parent domain",
         {{www, "skey=@a; Path=/"}},
         "http://example.com/",
         ""},
        // A Domain attribute: that domain and every name under it.
        {"domain cookie to its host",
         {{www, "skey=@a; Domain=example.com; Path=/"}},
         "http://www.example.com/x",
         "skey=@a"},
        {"domain cookie to a subdomain",
         {{www, "skey=@a; Domain=example.com; Path=/"}},
         sub,
         "skey=@a"},
        {"domain cookie to a sibling",
         {{www, "skey=@a; Domain=example.com; Path=/"}},
         sibling,
         "skey=@a"},
        {"a leading dot of Domain is dropped",
         {{www, "skey=@a; Domain=.example.com; Path=/"}},
         sibling,
         "skey=@a"},
        {"Domain naming the host reaches its subdomains",
         {{www, "skey=@a; Domain=www.example.com; Path=/"}},
         sub,
         "skey=@a"},
        {"Domain naming the host stays off its siblings",
         {{www, "skey=@a; Domain=www.example.com; Path=/"}},
         sibling,
         ""},
        {"Domain of another site is refused",
         {{www, "skey=@a; Domain=example.org; Path=/"}},
         "http://www.example.org/",
         ""},
        {"Domain of a subdomain is refused",
         {{www, "skey=@a; Domain=sub.www.example.com; Path=/"}},
         sub,
         ""},
        // A host-only and a domain cookie of one name are two cookies, as in the browser's store
        // (and in RFC 6265's revision, which keys a cookie on its host-only flag too).
        {"host-only beside a domain cookie of its name",
         {{www, "foo=h; Path=/"}, {www, "foo=d; Domain=example.com; Path=/"}},
         "http://www.example.com/",
         "foo=h; foo=d"},
        {"only the domain one of the two to a sibling",
         {{www, "foo=h; Path=/"}, {www, "foo=d; Domain=example.com; Path=/"}},
         sibling,
         "foo=d"},
        {"a later host-only cookie replaces the earlier",
         {{www, "foo=1"}, {www, "foo=2"}},
         "http://www.example.com/",
         "foo=2"},

        // Deletion: an expiry already past, keyed by name, domain (or host) and path (5.3 step 11).
        {"host-only deleted by Max-Age=0",
         {{www, "foo=bar"}, {www, "foo=; Max-Age=0"}},
         "http://www.example.com/",
         ""},
        {"host-only deleted by Max-Age=-1",
         {{www, "foo=bar"}, {www, "foo=; Max-Age=-1"}},
         "http://www.example.com/",
         ""},
        {"host-only deleted by an Expires in the past",
         {{www, "foo=bar"}, {www, "foo=; Expires=" + past}},
         "http://www.example.com/",
         ""},
        {"host-only deleted from a deeper path of its host",
         {{www, "foo=bar; Path=/"}, {"http://www.example.com/b/c/d", "foo=; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         ""},
        {"domain cookie deleted by Max-Age=0",
         {{www, "foo=bar; Domain=example.com"}, {www, "foo=; Domain=example.com; Max-Age=0"}},
         sibling,
         ""},
        {"domain cookie deleted by Max-Age=-1",
         {{www, "foo=bar; Domain=example.com"}, {www, "foo=; Domain=example.com; Max-Age=-1"}},
         sibling,
         ""},
        {"domain cookie deleted by an Expires in the past",
         {{www, "foo=bar; Domain=example.com"}, {www, "foo=; Domain=example.com; Expires=" + past}},
         sibling,
         ""},
        {"domain cookie deleted by a sibling",
         {{www, "foo=bar; Domain=example.com"},
          {sibling, "foo=; Domain=example.com; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         ""},
        {"a deletion for another path leaves it",
         {{www, "foo=bar; Path=/"}, {www, "foo=; Path=/b; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},
        {"a deletion of another name leaves it",
         {{www, "foo=bar"}, {www, "fo=; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},
        {"a host-only deletion leaves the domain cookie of the name",
         {{www, "foo=d; Domain=example.com"}, {www, "foo=; Max-Age=0"}},
         "http://www.example.com/",
         "foo=d"},
        // A host that may not set the cookie may not delete it either.
        {"a sibling's deletion leaves a host-only cookie",
         {{www, "foo=bar; Path=/"}, {sibling, "foo=; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},
        {"a subdomain's deletion leaves a host-only cookie",
         {{www, "foo=bar; Path=/"}, {sub, "foo=; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},
        {"another site's deletion leaves a domain cookie",
         {{www, "foo=bar; Domain=example.com; Path=/"},
          {"http://www.example.org/", "foo=; Domain=example.com; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},
        {"a subdomain's domain deletion leaves its parent's host-only cookie",
         {{www, "foo=bar; Path=/"}, {sub, "foo=; Domain=www.example.com; Path=/; Max-Age=0"}},
         "http://www.example.com/",
         "foo=bar"},

        // Max-Age beside Expires: the last well-formed Max-Age wins, wherever it stands (5.3
        // step 3). Domain cookies, so that these rows hang on the expiry alone.
        {"Max-Age=0 before a future Expires deletes",
         {{www, "foo=bar; Domain=example.com"},
          {www, "foo=new; Domain=example.com; Max-Age=0; Expires=" + future}},
         sibling,
         ""},
        {"Max-Age=0 after a future Expires deletes",
         {{www, "foo=bar; Domain=example.com"},
          {www, "foo=new; Domain=example.com; Expires=" + future + "; Max-Age=0"}},
         sibling,
         ""},
        {"a positive Max-Age before a past Expires keeps",
         {{www, "foo=bar; Domain=example.com"},
          {www, "foo=new; Domain=example.com; Max-Age=3600; Expires=" + past}},
         sibling,
         "foo=new"},
        {"the last Max-Age counts",
         {{www, "foo=bar; Domain=example.com"},
          {www, "foo=new; Domain=example.com; Max-Age=0; Max-Age=60"}},
         sibling,
         "foo=new"},
        {"a malformed Max-Age leaves Expires to decide",
         {{www, "foo=bar; Domain=example.com"},
          {www, "foo=new; Domain=example.com; Max-Age=soon; Expires=" + past}},
         sibling,
         ""},
        {"a Max-Age with a plus sign is malformed",
         {{www, "foo=bar; Domain=example.com"}, {www, "foo=new; Domain=example.com; Max-Age=+0"}},
         sibling,
         "foo=new"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh store, since the rows reuse the same names and hosts.
        CookieStore store;
        // The order counts: a deletion can only act on a cookie that is already there, and a later
        // cookie replaces an earlier one of the same key.
        for (const auto& [from, setCookie] : row.responses)
            store.StoreFromResponse(from, setCookie);
        EXPECT_EQ(store.CookieHeaderFor(row.url), row.header);
    }
}

// Follows a deletion both into the store and out to the browser. The two are separate results: a
// deletion that finds nothing to remove here may still be announced.
TEST(CookieStore, AnExpiredSetCookieDeletesTheCookieAndIsAnnounced) {
    // Shared by the first four rows. It is set by login.example.com, but belongs to the whole
    // domain, so act.example.com may delete it.
    const Text domainCookie = "skey=@abc; Domain=example.com; Path=/";
    // Two rows delete nothing and still announce: the one for path /a and the host-only one from
    // another host. Each names a cookie its sender may set, so the browser is told even though the
    // store has no match. The row from other.invalid is refused outright, because that host has no
    // say over example.com, and so nothing is announced.
    const struct {
        const char* name;
        Text set;  // received from http://login.example.com/
        Text from;
        Text deletion;
        Text url;             // where the stored skey is looked up
        bool deletes;         // the stored skey goes
        qsizetype announced;  // deletions announced to the browser
        QString domain;       // of the announced deletion: a host-only one names the bare host
    } rows[] = {
        {"Max-Age=0", domainCookie, "http://www.example.com/",
         "skey=; Domain=example.com; Path=/; Max-Age=0", "http://act.example.com/", true, 1,
         ".example.com"},
        {"Expires in the past", domainCookie, "http://www.example.com/",
         "skey=x; Domain=example.com; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
         "http://act.example.com/", true, 1, ".example.com"},
        {"another path", domainCookie, "http://www.example.com/",
         "skey=; Domain=example.com; Path=/a; Max-Age=0", "http://act.example.com/", false, 1,
         ".example.com"},
        {"a host of another domain", domainCookie, "http://other.invalid/",
         "skey=; Domain=example.com; Path=/; Max-Age=0", "http://act.example.com/", false, 0, ""},
        {"host-only, Max-Age=0", "skey=@abc; Path=/", "http://login.example.com/",
         "skey=; Path=/; Max-Age=0", "http://login.example.com/", true, 1, "login.example.com"},
        {"host-only, from another host", "skey=@abc; Path=/", "http://www.example.com/",
         "skey=; Path=/; Max-Age=0", "http://login.example.com/", false, 1, "www.example.com"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CookieStore store;
        // Two lists, as storing and deleting are announced by different signals.
        QList<QNetworkCookie> stored;
        QList<QNetworkCookie> deleted;
        QObject::connect(&store, &CookieStore::cookieStored,
                         [&](const QNetworkCookie& c) { stored.append(c); });
        QObject::connect(&store, &CookieStore::cookieDeleted,
                         [&](const QNetworkCookie& c) { deleted.append(c); });
        store.StoreFromResponse("http://login.example.com/", row.set);
        // Without this check a cookie that was never stored would look the same as one properly
        // deleted.
        ASSERT_EQ(GetUrlCookie(store, row.url, "skey"), "@abc");

        store.StoreFromResponse(row.from, row.deletion);
        // Only the first response counts as stored. An expired cookie must not be announced
        // through cookieStored as well, whatever value it carries.
        EXPECT_EQ(stored.size(), 1);
        EXPECT_EQ(GetUrlCookie(store, row.url, "skey"), row.deletes ? "" : "@abc");
        // An ASSERT, because deleted[0] is read below whenever the row expects an announcement.
        ASSERT_EQ(deleted.size(), row.announced);
        if (row.announced > 0) {
            EXPECT_EQ(deleted[0].name(), "skey");
            // The announced domain keeps the form of the cookie meant: ".example.com" for a domain
            // cookie, "login.example.com" for a host-only one. With the wrong form it would name a
            // different cookie.
            EXPECT_EQ(deleted[0].domain(), row.domain);
        }
        // The path is checked for the rows that delete, all of which use /; the row for another
        // path announces its deletion too, but with /a in its Set-Cookie.
        if (row.deletes) {
            EXPECT_EQ(deleted[0].path(), "/");
        }
    }
}

// An answer's header lines reach the store through the header reader, as the worker hands them
// on: a Set-Cookie line holding a bare CR is ignored whole there too, not stored with a space
// in the CR's place, and the cookies a caller is told of leave it out as well.
TEST(CookieStore, ASetCookieLineWithABareCrIsIgnoredWhole) {
    const Text from = "http://www.example.com/a";
    const struct {
        const char* name;
        Text rawHeaders;
        Text header;    // what the store then sends to the host
        Text received;  // the cookies the caller is told of
    } rows[] = {
        {"a bare CR inside the value", "HTTP/1.1 200 OK\r\nSet-Cookie: cr=abc\rdef; Path=/\r\n\r\n",
         "", ""},
        {"a bare CR before a line of its own making",
         "HTTP/1.1 200 OK\r\nSet-Cookie: skey=@b\rX-Injected: 1; Path=/\r\n\r\n", "", ""},
        {"a bare CR at the end of the value", "HTTP/1.1 200 OK\r\nSet-Cookie: cr=abc\r\r\n\r\n", "",
         ""},
        {"the other lines of the answer still count",
         "HTTP/1.1 200 OK\r\nSet-Cookie: ok=1; Path=/\r\nSet-Cookie: cr=abc\rdef; Path=/\r\n"
         "Set-Cookie: also=2; Path=/\r\n\r\n",
         "ok=1; also=2", "ok=1;also=2;"},
        {"CR LF ends a line as ever",
         "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2; Path=/\r\n\r\n",
         "a=1; b=2", "a=1;b=2;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CookieStore store;
        const std::vector<Text> values = SetCookieValues(row.rawHeaders);
        for (const Text& value : values) store.StoreFromResponse(from, value);
        EXPECT_EQ(store.CookieHeaderFor("http://www.example.com/x"), row.header);
        EXPECT_EQ(ReceivedCookies(values), row.received);
    }
}

}  // namespace
}  // namespace luckycode
