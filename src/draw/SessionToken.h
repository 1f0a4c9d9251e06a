// The anti-forgery token g_tk, computed from the session cookie skey.
#pragma once

#include "core/ToolContext.h"

namespace luckycode {

class CookieStore;

// Times-33 hash of the UTF-16 code units of `skey`, seed 5381, top bit cleared, as decimal.
Text GtkOfSkey(const Text& skey);
// Stores in `lastGtk` the token of the skey cookie of the browser's page host.
void ComputeGtk(const CookieStore& cookies, const Text& browserAddress, Text& lastGtk);

}  // namespace luckycode
