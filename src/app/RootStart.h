// A start as root, where the embedded browser's sandbox cannot run.
#pragma once

#include <QProcessEnvironment>

namespace luckycode {

// Whether the embedded browser would refuse to start: the tool runs as root (`asRoot`) and
// `environment` leaves the browser's sandbox on. Qt WebEngine turns it off when
// QTWEBENGINE_DISABLE_SANDBOX is set (to any value) or QTWEBENGINE_CHROMIUM_FLAGS holds
// --no-sandbox.
bool SandboxRefusesToStart(bool asRoot, const QProcessEnvironment& environment);
// The same for this process.
bool SandboxRefusesToStart();

// Says in a message box (and on standard error) why the tool does not start and what to do;
// returns once the box is closed. Needs a QApplication.
void ShowRootMessage();

}  // namespace luckycode
