// Service hosts for tests: every host of the table on one address.
#pragma once

#include <string>

#include "core/ServiceHosts.h"

namespace luckycode::testing {

// Every host at `hostPort`, as ServiceHosts takes a host ("127.0.0.1:PORT", or with a scheme).
inline ServiceHosts AllHostsAt(const std::string& hostPort) {
    ServiceHosts hosts;
    for (const HostRole& role : ServiceHosts::Roles()) hosts.Host(role) = hostPort;
    return hosts;
}

}  // namespace luckycode::testing
