// The resident memory of the test's own process, as Linux reports it in /proc/self.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace luckycode::testing {

// A field of /proc/self/status in bytes: "VmRSS" (resident now) or "VmHWM" (the peak of
// resident); -1 when it cannot be read.
inline long long ResidentBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") != 0) continue;
        std::istringstream value(line.substr(field.size() + 1));
        long long kilobytes = -1;
        value >> kilobytes;
        return kilobytes < 0 ? -1 : kilobytes * 1024;
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the present resident size; false when the kernel does
// not let it.
inline bool ResetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace luckycode::testing
