// Host, path and port of a URL.
#pragma once

#include "text/Text.h"

namespace luckycode {

// The host, lower-cased, without scheme (any letter case), user info, port, path, query or
// fragment.
Text UrlHost(const Text& url);

// The path with query and fragment, from the first "/", "?" or "#" after the host; a URL with
// a query but no path gives "/" and the query. "/" when there is nothing.
Text UrlPath(const Text& url);

// The port written in the URL; 80 if none is written, 443 for an https URL without one, 0 for
// a port text that is not a number.
int UrlPort(const Text& url);

// `url` with every byte that may not stand in a request line (controls, space, DEL, 0x80 and
// above) written as %XX.
Text EncodeRequestUrl(const Text& url);

}  // namespace luckycode
