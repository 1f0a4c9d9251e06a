// The state the handlers share: the stop flag, the last draw token and the page object.
#pragma once

#include <memory>

#include "page/PageObject.h"
#include "text/Text.h"

namespace luckycode {

// One per process, created before the window and released after its event loop has ended.
// Everything in it lives on the window's thread.
struct SharedState {
    bool stopRequested = false;  // asks a redemption run to end before its next code
    Text lastGtk;                // the token of the latest draw; empty until the first
    std::unique_ptr<PageObject> pageObject;
};

// Constructs the shared objects (the page object among them).
std::unique_ptr<SharedState> CreateSharedState();

// Destroys the page object, then the rest. Returns false, doing nothing, when `state` was
// already released, so a second call cannot destroy anything twice.
bool ReleaseSharedState(std::unique_ptr<SharedState>& state);

}  // namespace luckycode
