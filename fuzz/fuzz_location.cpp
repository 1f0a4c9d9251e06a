// Fuzzes resolving the Location of a redirect against the request's address.
#include <cstdlib>
#include <string>

#include "http/HeaderLines.h"
#include "http/HttpsHosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text location(reinterpret_cast<const char*>(data), size);
    const Text target = RedirectTarget("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n",
                                       "http://act.example.com:8080/cf/x.php?a=1");
    // Whatever came, the address a redirect goes to can stand in a request line.
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) abort();
    (void)IsHttpsUpgrade("http://act.example.com:8080/cf/x.php?a=1", target);
    return 0;
}
