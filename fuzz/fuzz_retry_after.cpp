// Fuzzes reading a Retry-After value: seconds or a date in any of HTTP's three forms.
#include <chrono>
#include <cstdlib>
#include <string>

#include "http/HeaderLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace luckycode;
    const Text value(reinterpret_cast<const char*>(data), size);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    const auto wait = ReadRetryAfter(value, now);
    if (wait && wait->count() < 0) abort();
    const auto fromHeaders = RetryAfterOf("HTTP/1.1 429 x\r\nRetry-After: " + value + "\r\n", now);
    (void)fromHeaders;
    return 0;
}
