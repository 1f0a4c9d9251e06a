// Fuzzes splitting request URLs into host, path and port.
#include <cstdlib>
#include <string>

#include "text/UrlParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text url(reinterpret_cast<const char*>(data), size);
    Text host = UrlHost(url);
    Text path = UrlPath(url);
    int port = UrlPort(url);
    // Even an empty or malformed URL must give a path that starts with a slash.
    if (path.empty() || path[0] != '/') abort();
    // The extra 1 leaves room for a slash the URL lacks: an empty URL has size 0, yet its path has
    // at least one character.
    if (host.size() > url.size() || path.size() > url.size() + 1) abort();
    (void)port;
    return 0;
}
