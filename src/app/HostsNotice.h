// The notice lines about the addresses the tool is pointed at: none yet, and a news page that
// cannot be opened.
#pragma once

#include <QString>

#include "core/ServiceHosts.h"
#include "text/Text.h"

namespace luckycode {

// A notice line (GBK, ending in "\r\n") naming every host variable and the README section
// on them, when every host is still its built-in placeholder; an empty Text when any host has
// been pointed somewhere.
Text UnpointedHostsNotice(const ServiceHosts& hosts);

// A notice line (GBK, ending in "\r\n") for a news page at `url` that the system could not
// open in a browser, naming LUCKYCODE_NEWS_URL, which sets it.
Text NewsPageNotOpenedNotice(const QString& url);

}  // namespace luckycode
