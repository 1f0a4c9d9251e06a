// What the session cookies say: the anti-forgery token g_tk, and the account signed in.
#pragma once

#include "core/ToolContext.h"

namespace luckycode {

class CookieStore;

// Times-33 hash of the UTF-16 code units of `skey`, seed 5381, top bit cleared, as decimal.
Text GtkOfSkey(const Text& skey);
// Stores in `lastGtk` the token of the skey cookie of the browser's page host.
void ComputeGtk(const CookieStore& cookies, const Text& browserAddress, Text& lastGtk);

// The account number the `uin` cookie that goes to `url` names ("o0012345678" names
// "12345678"); empty when there is none. Another printable value of up to 32 characters is
// taken as it is.
Text AccountOfUin(const Text& uin);
Text SignedInAccount(const CookieStore& cookies, const Text& url);

}  // namespace luckycode
