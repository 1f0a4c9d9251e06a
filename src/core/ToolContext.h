// What every handler of the tool works with, passed by reference.
#pragma once

#include "core/ServiceHosts.h"
#include "text/Text.h"

namespace luckycode {

class HttpStack;
class WindowControls;

// References into the shared state; all live on the window's thread.
struct ToolContext {
    WindowControls& controls;
    HttpStack& http;
    const ServiceHosts& hosts;
    bool& stopRequested;  // asks a redemption run to end before its next code
    Text& lastGtk;        // the token of the latest draw
};

}  // namespace luckycode
