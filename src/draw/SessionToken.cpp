// The anti-forgery token g_tk from the session cookie skey.
#include "draw/SessionToken.h"

#include <cstdint>

#include "http/CookieStore.h"
#include "text/Cipher.h"
#include "text/CodePages.h"

namespace luckycode {

Text GtkOfSkey(const Text& skey) {
    uint32_t h = 5381;
    // Every byte is hashed on its own, as its own one-byte text: the service does the same
    // and never joins the two bytes of a GBK character.
    for (char byte : skey) {
        const Bytes units = GbkToUtf16(Text(1, byte));
        uint32_t c = 0;
        for (size_t i = 0; i < 4 && i < units.size(); ++i)
            c |= uint32_t(static_cast<unsigned char>(units[i])) << (8 * i);
        h = h * 33 + c;
    }
    const uint32_t mask = static_cast<uint32_t>(HexToInt("7fffffff"));
    return std::to_string(h & mask);
}

void ComputeGtk(const CookieStore& cookies, const Text& browserAddress, Text& lastGtk) {
    lastGtk = GtkOfSkey(GetUrlCookie(cookies, browserAddress, "skey"));
}

}  // namespace luckycode
