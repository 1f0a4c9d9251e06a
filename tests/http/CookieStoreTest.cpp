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

}  // namespace
}  // namespace luckycode
