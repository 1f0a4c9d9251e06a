// Creation and release of the handlers' shared state.
#include "app/SharedState.h"

namespace luckycode {

std::unique_ptr<SharedState> CreateSharedState() {
    auto state = std::make_unique<SharedState>();
    state->pageObject = std::make_unique<PageObject>();
    return state;
}

bool ReleaseSharedState(std::unique_ptr<SharedState>& state) {
    if (!state) return false;
    // The page object goes first: it may still hold the browser's page.
    state->pageObject.reset();
    state.reset();
    return true;
}

}  // namespace luckycode
