// Tests of the cookie store: matching by domain, path and scheme, browser hooks, GetUrlCookie.
#include <gtest/gtest.h>

#include "http/CookieStore.h"

namespace luckycode {
namespace {

TEST(CookieStore, ResponseCookiesAreMatchedByDomainPathAndScheme) {
    CookieStore store;
    store.StoreFromResponse("http://www.a.invalid/x/page", "root=1; Path=/");
    store.StoreFromResponse("http://www.a.invalid/x/page", "deep=2; Path=/x");
    store.StoreFromResponse("http://www.a.invalid/", "wide=3; Domain=a.invalid; Path=/");
    store.StoreFromResponse("https://www.a.invalid/", "safe=4; Path=/; Secure; HttpOnly");
    store.StoreFromResponse("http://www.a.invalid/", "foreign=5; Domain=b.invalid");
    store.StoreFromResponse("http://www.a.invalid/", "gone=6; Path=/; Max-Age=0");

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

TEST(CookieStore, ResponsesAreAnnouncedBrowserCookiesAreNot) {
    CookieStore store;
    QList<QNetworkCookie> stored;
    QObject::connect(&store, &CookieStore::cookieStored,
                     [&](const QNetworkCookie& c) { stored.append(c); });
    store.StoreFromResponse("http://h.invalid/a/b", "s=1; HttpOnly");
    ASSERT_EQ(stored.count(), 1);
    const QNetworkCookie cookie = stored.at(0);
    EXPECT_EQ(cookie.domain(), QStringLiteral("h.invalid"));
    EXPECT_EQ(cookie.path(), QStringLiteral("/a"));
    EXPECT_TRUE(cookie.isHttpOnly());
    EXPECT_EQ(store.CookieHeaderFor("http://h.invalid/a"), "s=1");
    EXPECT_EQ(store.CookieHeaderFor("http://h.invalid/ab"), "");

    QNetworkCookie browser("skey", "@abc");
    browser.setDomain(".h.invalid");
    browser.setPath("/");
    store.InsertFromBrowser(browser, QUrl());
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(store.CookieHeaderFor("http://www.h.invalid/"), "skey=@abc");
    store.RemoveFromBrowser(browser);
    EXPECT_EQ(store.CookieHeaderFor("http://www.h.invalid/"), "");
    EXPECT_EQ(store.AllCookies().size(), 1);
}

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
        CookieStore store;
        for (const Text& cookie : row.setCookies)
            store.StoreFromResponse("http://h.invalid/", cookie + "; Path=/");
        EXPECT_EQ(GetUrlCookie(store, "https://H.invalid:8443/some/page.html", row.cookieName),
                  row.value)
            << row.name;
    }
}

TEST(CookieStore, GetUrlCookieHasNoSizeLimit) {
    CookieStore store;
    const Text big(9000, 'v');
    store.StoreFromResponse("http://h.invalid/", "big=" + big + "; Path=/");
    store.StoreFromResponse("http://h.invalid/", "skey=abc; Path=/");
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "big"), big);
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "skey"), "abc");
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/").size(), 9000u + 4 + 2 + 8);
}

TEST(CookieStore, ALineWithoutEqualsIsACookieWithoutANameSentBackAsItsValue) {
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

    CookieStore store;
    QList<QNetworkCookie> announced;
    QObject::connect(&store, &CookieStore::cookieStored,
                     [&](const QNetworkCookie& c) { announced.append(c); });
    store.StoreFromResponse("http://h.invalid/", "skey=abc; Path=/");
    store.StoreFromResponse("http://h.invalid/", "flag");
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.at(1).name(), QByteArray());
    EXPECT_EQ(announced.at(1).value(), QByteArray("flag"));
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/"), "skey=abc; flag");
    EXPECT_EQ(GetUrlCookie(store, "http://h.invalid/", "skey"), "abc");
    ASSERT_EQ(store.AllCookies().size(), 2);
    EXPECT_EQ(store.AllCookies().at(1).name(), QByteArray());
    EXPECT_EQ(store.AllCookies().at(1).value(), QByteArray("flag"));
}

TEST(CookieStore, ADomainCookieReachesEveryHostOfTheDomain) {
    // As the browser reports a cookie set with Domain=example.com by login.example.com, and a
    // host-only one of that host.
    CookieStore store;
    QNetworkCookie skey("skey", "@abc");
    skey.setDomain(".example.com");
    skey.setPath("/");
    store.InsertFromBrowser(skey, QUrl("http://example.com/"));
    QNetworkCookie hostOnly("h", "1");
    hostOnly.setDomain("login.example.com");
    hostOnly.setPath("/");
    store.InsertFromBrowser(hostOnly, QUrl("http://login.example.com/"));
    // And one a response of another host of the site sets for the domain.
    store.StoreFromResponse("http://act.example.com/cf/x.php",
                            "uin=o1; Domain=example.com; Path=/");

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
        {"the domain itself", "http://example.com/", "skey=@abc; uin=o1"},
        {"a name that only ends alike", "http://badexample.com/", ""},
        {"another domain", "http://www.example.org/", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(store.CookieHeaderFor(row.url), row.header);
    }
    EXPECT_EQ(GetUrlCookie(store, "http://www.example.com:8080/radu/s5/live.html", "skey"), "@abc");
}

TEST(CookieStore, AnExpiredSetCookieDeletesTheCookieAndIsAnnounced) {
    const struct {
        const char* name;
        Text from;
        Text deletion;
        bool deletes;        // the stored skey goes
        qsizetype announced;  // deletions announced to the browser
    } rows[] = {
        {"Max-Age=0", "http://www.example.com/", "skey=; Domain=example.com; Path=/; Max-Age=0",
         true, 1},
        {"Expires in the past", "http://www.example.com/",
         "skey=x; Domain=example.com; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT", true, 1},
        {"another path", "http://www.example.com/", "skey=; Domain=example.com; Path=/a; Max-Age=0",
         false, 1},
        {"a host of another domain", "http://other.invalid/",
         "skey=; Domain=example.com; Path=/; Max-Age=0", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CookieStore store;
        QList<QNetworkCookie> stored;
        QList<QNetworkCookie> deleted;
        QObject::connect(&store, &CookieStore::cookieStored,
                         [&](const QNetworkCookie& c) { stored.append(c); });
        QObject::connect(&store, &CookieStore::cookieDeleted,
                         [&](const QNetworkCookie& c) { deleted.append(c); });
        store.StoreFromResponse("http://login.example.com/", "skey=@abc; Domain=example.com; Path=/");
        ASSERT_EQ(GetUrlCookie(store, "http://act.example.com/", "skey"), "@abc");

        store.StoreFromResponse(row.from, row.deletion);
        EXPECT_EQ(stored.size(), 1);
        EXPECT_EQ(GetUrlCookie(store, "http://act.example.com/", "skey"),
                  row.deletes ? "" : "@abc");
        ASSERT_EQ(deleted.size(), row.announced);
        if (row.deletes) {
            EXPECT_EQ(deleted[0].name(), "skey");
            EXPECT_EQ(deleted[0].domain(), ".example.com");
            EXPECT_EQ(deleted[0].path(), "/");
        }
    }
}

}  // namespace
}  // namespace luckycode
