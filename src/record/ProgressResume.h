// A progress file's rows put back into the window's record, as the runs that wrote them left it.
#pragma once

#include <QHash>
#include <QSet>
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
// Entries the record holds already (from this file or another) are not added again.
ResumedProgress ReplayProgress(const ProgressFileContents& contents, RunRecord& record);

// ReplayProgress a number of rows at a time, so that the window's events flow in between; the
// record must not change but through it until Finish. `contents` and `record` outlive it.
class ProgressReplay {
public:
    ProgressReplay(const ProgressFileContents& contents, RunRecord& record);
    // Replays up to `rows` more rows; true once every row is in.
    bool Step(size_t rows);
    // What the rows came to, once Step said every row is in.
    ResumedProgress Finish();

private:
    void Replay(const ProgressRow& row);

    const ProgressFileContents& m_contents;
    RunRecord& m_record;
    size_t m_next = 0;
    QSet<QString> m_known;  // the entries the record held before
    // Each code's redemption on its way, until its result row comes; each code once.
    QHash<QString, ProgressRow> m_onItsWay;
    QStringList m_order;
    QSet<QString> m_ordered;
};

}  // namespace luckycode
