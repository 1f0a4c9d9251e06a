// The notice line that tells a user which certificate files the tool's requests could not read.
#pragma once

#include <string>
#include <vector>

#include "text/Text.h"

namespace luckycode {

// A notice line (GBK, ending in "\r\n") naming each source of trusted certificates that cannot
// be read (TrustStore::UnreadableSources), once at start-up, so that a failure of every https
// request later is not taken for a bad certificate of the site; empty when all can be read.
Text UnreadableTrustNotice(const std::vector<std::string>& unreadable);

}  // namespace luckycode
