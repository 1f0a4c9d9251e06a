// What the session cookies say: the anti-forgery token and the account.
#include "draw/SessionToken.h"

#include <algorithm>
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

Text AccountOfUin(const Text& uin) {
    const bool numbered = uin.size() > 1 && (uin[0] == 'o' || uin[0] == 'O') &&
                          uin.find_first_not_of("0123456789", 1) == Text::npos;
    // Another service's form is shown as it is, if it looks like a name at all.
    if (!numbered) {
        const bool printable = uin.size() <= 32 && std::all_of(uin.begin(), uin.end(), [](char c) {
                                   return c > ' ' && c < 0x7f;
                               });
        return printable ? uin : Text();
    }
    const size_t first = uin.find_first_not_of('0', 1);
    return first == Text::npos ? Text("0") : uin.substr(first);
}

Text SignedInAccount(const CookieStore& cookies, const Text& url) {
    return AccountOfUin(GetUrlCookie(cookies, url, "uin"));
}

}  // namespace luckycode
