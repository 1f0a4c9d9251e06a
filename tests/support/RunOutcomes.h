// A run's result per code, whatever notice lines the box makes of it: each record entry's code,
// message, outcome, prize and account with the notice lines that belong to it, and the requests
// the service got for each code. Tests check these instead of where a line falls in the box.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "promo-sim/PromoSim.h"
#include "support/FakeControls.h"
#include "support/ServicePaths.h"
#include "text/CodePages.h"

namespace luckycode::testing {

// One record entry: a code a run sent, or a manual draw.
struct RunOutcome {
    QString code;     // empty for a manual draw
    QString message;  // the answer's message; empty for a failed request or a draw
    QString outcome;  // "兑换成功", "无应答（超时 60 秒）"; empty for a draw
    bool unredeemed = false;
    QString prize;  // its draw's prize cell; empty when no draw followed
    QString account;
    // The notice lines from the entry's own line (first) up to the next entry's, without line
    // ends. A draw answered after a later code's line is among that code's lines.
    QStringList lines;
};

// Notice lines as they were appended, each with the number of record entries there were then.
struct StampedLine {
    QString line;
    size_t entries = 0;
};

// The notice lines of entries `first` up to `end`. The record is told of a result before its
// lines are appended, so the lines that came while the record held k + 1 entries are entry k's:
// its own line first, then a draw's and a wait's, up to the next entry's.
inline std::vector<QStringList> LinesPerEntry(const std::vector<StampedLine>& lines, size_t first,
                                              size_t end) {
    std::vector<QStringList> grouped(end - first);
    for (const StampedLine& stamped : lines) {
        if (stamped.entries == 0) continue;
        const size_t k = stamped.entries - 1;
        if (k >= first && k < end) grouped[k - first] << stamped.line;
    }
    return grouped;
}

// Every entry FakeControls was told of, with its notices. Notices cleared by a test leave the
// stamps of those still there.
inline std::vector<RunOutcome> OutcomesOf(const FakeControls& controls) {
    std::vector<StampedLine> lines;
    const size_t skipped = controls.entriesAtNotice.size() - controls.notices.size();
    for (size_t n = 0; n < controls.notices.size(); ++n) {
        QStringList split = GbkToQString(controls.notices[n]).split(QStringLiteral("\r\n"));
        if (split.size() > 1 && split.back().isEmpty()) split.removeLast();
        for (const QString& line : split)
            lines.push_back({line, controls.entriesAtNotice[skipped + n]});
    }
    std::vector<RunOutcome> outcomes;
    std::vector<size_t> entryOfCall(controls.recordCalls.size(), size_t(-1));
    for (size_t c = 0; c < controls.recordCalls.size(); ++c) {
        const FakeControls::RecordCall& call = controls.recordCalls[c];
        if (call.draw && call.codeEntry) {
            if (*call.codeEntry < entryOfCall.size() && entryOfCall[*call.codeEntry] != size_t(-1))
                outcomes[entryOfCall[*call.codeEntry]].prize = GbkToQString(call.prize);
            continue;
        }
        entryOfCall[c] = outcomes.size();
        RunOutcome outcome;
        outcome.code = GbkToQString(call.code);
        outcome.message = GbkToQString(call.message);
        outcome.outcome = GbkToQString(call.outcome);
        outcome.unredeemed = call.unredeemed;
        outcome.prize = GbkToQString(call.prize);
        outcome.account = GbkToQString(call.account);
        outcomes.push_back(outcome);
    }
    const std::vector<QStringList> grouped = LinesPerEntry(lines, 0, outcomes.size());
    for (size_t k = 0; k < outcomes.size(); ++k) outcomes[k].lines = grouped[k];
    return outcomes;
}

// The entries of codes only, manual draws left out.
inline std::vector<RunOutcome> CodeOutcomes(const std::vector<RunOutcome>& outcomes) {
    std::vector<RunOutcome> codes;
    std::copy_if(outcomes.begin(), outcomes.end(), std::back_inserter(codes),
                 [](const RunOutcome& o) { return !o.code.isEmpty(); });
    return codes;
}

inline bool IsPrizeName(const QString& line) {
    const auto& names = promosim::PrizeNames();
    return std::find(names.begin(), names.end(), line.toStdString()) != names.end();
}

// The requests the service got for one code: its redemptions (more than one when sent again)
// and the draws that came after them, before the next code's.
struct CodeRequests {
    std::string code;
    std::vector<promosim::LoggedRequest> exchanges;
    std::vector<promosim::LoggedRequest> draws;
};

// promo-sim's log per code, in the order the codes were first asked for; a draw before any
// redemption (a manual one) and other paths are left out.
inline std::vector<CodeRequests> RequestsPerCode(const std::vector<promosim::LoggedRequest>& log) {
    std::vector<CodeRequests> perCode;
    for (const promosim::LoggedRequest& request : log) {
        if (request.path == kExchangePath) {
            const std::string code = request.Query("sKey");
            if (perCode.empty() || perCode.back().code != code) perCode.push_back({code, {}, {}});
            perCode.back().exchanges.push_back(request);
        } else if (request.path == kDrawPath && !perCode.empty()) {
            perCode.back().draws.push_back(request);
        }
    }
    return perCode;
}

}  // namespace luckycode::testing
