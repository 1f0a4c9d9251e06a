// The g_tk token and the skey lookup it rests on.
#include <gtest/gtest.h>

#include "draw/SessionToken.h"
#include "http/CookieStore.h"

namespace luckycode {
namespace {

TEST(GtkOfSkey, HashesTheCodeUnits) {
    struct Row {
        const char* name;
        Text skey;
        Text gtk;
    } rows[] = {
        {"empty keeps the seed", "", "5381"},
        {"three letters", "abc", "193485963"},
        {"wraps from the fourth letter", "abcdef", "1900596090"},
        // Worked out by hand from the times-33 rule, outside this code.
        {"a real session key", "@AbC123xyz", "1485820748"},
    };
    for (const Row& row : rows) EXPECT_EQ(GtkOfSkey(row.skey), row.gtk) << row.name;
    // The top bit is always cleared.
    EXPECT_LE(std::stoull(GtkOfSkey("zzzzzzzzzzzzzzzzzzzz")), 2147483647ULL);
}

TEST(GtkOfSkey, HashesEachByteOfATwoByteCharacterAlone) {
    // "中" is D6 D0 in GBK, the one code unit 4E2D in UTF-16. Its two bytes are hashed one by
    // one, each as a text of its own, so the token is not that of the code unit.
    const Text joined = std::to_string((5381u * 33u + 0x4E2Du) & 0x7fffffffu);
    EXPECT_NE(GtkOfSkey("\xD6\xD0"), joined);
    EXPECT_NE(GtkOfSkey("\xD6\xD0"), GtkOfSkey("\xD6"));
    EXPECT_NE(GtkOfSkey("\xD6\xD0"), "5381");
}

TEST(ComputeGtk, TakesTheSkeyCookieOfTheBrowsersHost) {
    struct Row {
        const char* name;
        std::vector<Text> cookies;  // Set-Cookie values stored for the browser's host
        Text address;
        Text skey;  // whose hash the token must be
    } rows[] = {
        {"skey among others", {"a=1", "skey=abc", "b=2"}, "http://hosta/radu/s5/live.html", "abc"},
        {"skey last", {"a=1", "skey=abc"}, "http://hosta/", "abc"},
        {"a longer name ending in skey", {"xskey=1", "skey=abc", "b=2"}, "http://hosta/", "abc"},
        {"only a longer name", {"p_skey=1", "b=2"}, "http://hosta/", ""},
        {"upper-case name", {"SKEY=abc", "b=2"}, "http://hosta/", "abc"},
        {"no skey", {"a=1"}, "http://hosta/", ""},
        {"no cookies", {}, "http://hosta/", ""},
        {"https page, its port and path play no part", {"skey=abc"}, "https://hosta:8443/x?y=1", "abc"},
        {"secure skey on an https page", {"skey=abc; Secure; HttpOnly"}, "https://hosta/x", "abc"},
        {"secure skey is not an http page's", {"skey=abc; Secure"}, "http://hosta/x", ""},
        {"scheme in capitals", {"skey=abc; Secure"}, "HTTPS://hosta/x", "abc"},
        {"another host", {"skey=abc"}, "http://hostb/", ""},
        {"no address", {"skey=abc"}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CookieStore store;
        for (const Text& cookie : row.cookies)
            store.StoreFromResponse("https://hosta/", cookie + "; Path=/");
        Text lastGtk = "stale";
        ComputeGtk(store, row.address, lastGtk);
        EXPECT_EQ(lastGtk, GtkOfSkey(row.skey));
    }
}

}  // namespace
}  // namespace luckycode
