// The user's settings for runs with "自动重试" on.
#pragma once

#include "redeem/RetryBackOff.h"

namespace luckycode {

struct RetrySettings {
    bool enabled = false;  // off when the window opens; never saved
    // "自动调速": the run learns its pace, starting at the user's; off when the window opens.
    bool learnPace = false;
    RetryTiming timing;
};

}  // namespace luckycode
