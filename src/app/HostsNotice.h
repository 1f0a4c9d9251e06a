// The notice line that tells a user the tool is not yet pointed at a service.
#pragma once

#include "core/ServiceHosts.h"
#include "text/Text.h"

namespace luckycode {

// A notice line (GBK, ending in "\r\n") naming the three host variables and the README section
// on them, when every host is still its built-in placeholder; an empty Text when any host has
// been pointed somewhere.
Text UnpointedHostsNotice(const ServiceHosts& hosts);

}  // namespace luckycode
