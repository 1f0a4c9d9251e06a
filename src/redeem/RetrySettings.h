// The user's settings for runs with "自动重试" on.
#pragma once

#include "redeem/RetryBackOff.h"

namespace luckycode {

struct RetrySettings {
    bool enabled = false;  // off when the window opens; never saved
    RetryTiming timing;
};

}  // namespace luckycode
