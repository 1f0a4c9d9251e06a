// An environment variable set, or unset, for the life of one object, the earlier value put back
// after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace luckycode::testing {

class ScopedVariable {
public:
    // nullptr unsets the variable.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* was = std::getenv(name)) m_was = was;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (m_was)
            ::setenv(m_name.c_str(), m_was->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_was;
};

}  // namespace luckycode::testing
