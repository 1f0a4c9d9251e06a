// Fuzzes storing a Set-Cookie value an answer sent and reading the cookies back for requests.
#include <cstdlib>
#include <string>

#include "http/CookieStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    static CookieStore* store = new CookieStore;  // kept: the store grows, as a session's does
    const Text value(reinterpret_cast<const char*>(data), size);
    store->StoreFromResponse("https://www.example.com/a/b", value);
    store->StoreFromResponse("http://example.com/", value);
    for (const char* url :
         {"https://www.example.com/a/b/c", "http://sub.www.example.com/", "http://other.com/"}) {
        const Text header = store->CookieHeaderFor(url);
        // What goes on the Cookie line never breaks the request's lines.
        if (header.find('\r') != Text::npos || header.find('\n') != Text::npos) abort();
    }
    (void)GetUrlCookie(*store, "https://www.example.com/a/b", "skey");
    if (store->AllCookies().size() > 4096) {
        delete store;
        store = new CookieStore;
    }
    return 0;
}
