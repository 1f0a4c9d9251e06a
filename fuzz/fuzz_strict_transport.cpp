// Fuzzes reading a Strict-Transport-Security value and noting it for a host.
#include <cstdlib>
#include <string>

#include "http/HeaderLines.h"
#include "http/HttpsHosts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text value(reinterpret_cast<const char*>(data), size);
    if (const auto policy = ReadStrictTransport(value); policy && policy->maxAgeSeconds < 0)
        abort();
    // A new object for each input, so the outcome depends on this value alone and a failure can be
    // repeated from its input.
    HttpsHosts hosts;
    hosts.NoteStrictTransport("www.example.com", value);
    const Text url = hosts.Upgrade("http://www.example.com:8080/p?q=1");
    // Depending on the value, the address stays as it was or moves to https. In the second case
    // port 8080 goes too, while path and query must survive.
    if (url != "http://www.example.com:8080/p?q=1" && url != "https://www.example.com/p?q=1")
        abort();
    return 0;
}
