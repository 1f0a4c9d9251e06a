// Fuzzes reading answer header lines by name, and the received-cookies text made from them.
#include <cstdlib>
#include <string>

#include "http/HeaderLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text raw(reinterpret_cast<const char*>(data), size);
    for (const char* name :
         {"Set-Cookie", "Location", "Retry-After", "Strict-Transport-Security"}) {
        for (const Text& value : HeaderValues(raw, name)) {
            // A value never spans lines nor keeps the blanks around it.
            if (value.find('\n') != Text::npos || value.find('\r') != Text::npos ||
                value.size() > raw.size())
                abort();
            if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) abort();
        }
    }
    const Text received = ReceivedCookies(SetCookieValues(raw));
    if (received.size() > raw.size() + SetCookieValues(raw).size()) abort();
    // A cookie line with a bare CR is left out, not read with a space in the CR's place.
    if (received.find('\r') != Text::npos) abort();
    return 0;
}
