// Tests of the start as root: when the embedded browser's sandbox would refuse to run.
#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "app/RootStart.h"

namespace luckycode {
namespace {

TEST(RootStartTest, TheSandboxRefusesRootUnlessTheEnvironmentTurnsItOff) {
    const struct {
        const char* name;
        bool asRoot;
        const char* disableSandbox;  // nullptr: not set
        const char* chromiumFlags;   // nullptr: not set
        bool refused;
    } rows[] = {
        {"a user", false, nullptr, nullptr, false},
        {"a user who turned it off", false, "1", nullptr, false},
        {"root", true, nullptr, nullptr, true},
        {"root with QTWEBENGINE_DISABLE_SANDBOX=1", true, "1", nullptr, false},
        // Qt WebEngine asks only whether the variable is set.
        {"root with QTWEBENGINE_DISABLE_SANDBOX=0", true, "0", nullptr, false},
        {"root with QTWEBENGINE_DISABLE_SANDBOX empty", true, "", nullptr, false},
        {"root with other Chromium flags", true, nullptr, "--disable-gpu", true},
        {"root with --no-sandbox among the flags", true, nullptr, "--disable-gpu --no-sandbox",
         false},
        {"root with a flag that only starts so", true, nullptr, "--no-sandboxing", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment;
        if (row.disableSandbox)
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), row.disableSandbox);
        if (row.chromiumFlags)
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), row.chromiumFlags);
        EXPECT_EQ(SandboxRefusesToStart(row.asRoot, environment), row.refused);
    }
}

}  // namespace
}  // namespace luckycode
