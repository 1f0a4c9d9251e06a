// A progress file's rows put back into the window's record, as the runs that wrote them left it.
#pragma once

#include <QStringList>

#include "record/ProgressFile.h"

namespace luckycode {

class RunRecord;

struct ResumedProgress {
    int done = 0;  // codes redeemed or refused
    int left = 0;  // codes still to redeem, in the order "复制未兑换的码" gives them
    // Codes whose request was on its way when the file ended: their answers never came.
    QStringList unanswered;
};

// Adds the rows' entries to `record`: each result with its outcome, each prize with its code,
// each manual draw, each request that may have reached the service unseen. A redemption on its
// way when the file ended gets an entry of its own, no answer, and counts as unanswered, so that
// the service's "used" for it reads as maybe redeemed, never as refused; so does a code whose
// latest result is maybe redeemed, however that doubt came about.
ResumedProgress ReplayProgress(const ProgressFileContents& contents, RunRecord& record);

}  // namespace luckycode
