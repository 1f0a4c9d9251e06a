// The life of the tool: start-up, the event loop and shut-down.
#pragma once

#include <functional>

namespace luckycode {

class MainWindow;
struct HostVariables;

// Observers of the start-up and shut-down, for tests.
struct ToolHooks {
    // Called once the window is shown, before the event loop runs.
    std::function<void(MainWindow&)> started;
    // Called right after the shared state has been released.
    std::function<void()> released;
};

// Creates the HTTP stack and the shared state, builds and shows the window for the hosts of
// `variables`, fills its texts (a line for each value it refused, or the line for no host set
// at all) and runs the application's event loop until the window is closed. Then the window is
// destroyed, the shared state released and the HTTP stack shut down (joining every worker).
// Needs a QApplication. Returns the process's exit status, 0.
int RunTool(const HostVariables& variables, const ToolHooks& hooks = {});

}  // namespace luckycode
