// The record sink of the window's runs: each typed result into the run record and, while one is
// chosen, the progress file.
#pragma once

#include <functional>

#include "redeem/RecordSink.h"

namespace luckycode {

class ProgressLog;
class RunRecord;

// `record` and `progress` outlive this. `keeping` is false once nothing more is to be kept: the
// entries stand for notice lines, and none are appended once the window is closed; the memory of
// a request that may have reached the service unseen is kept even then. `changed` runs after an
// entry was added or changed.
class RecordKeeper : public RecordSink {
public:
    RecordKeeper(RunRecord& record, ProgressLog& progress, const bool& keeping,
                 std::function<void()> changed);

    void Listed(const std::vector<Text>& codes) override;
    bool Sending(const RunRequest& request) override;
    size_t CodeAnswered(const CodeResult& result) override;
    void DrawAnswered(const RunDrawResult& result, std::optional<size_t> codeEntry) override;
    void DrawNotSent(size_t codeEntry) override;
    void ManualDrawAnswered(const DrawResult& result) override;
    EarlierRequest EarlierRequestOf(const Text& code) const override;
    bool RedeemedBefore(const Text& code, const Text& account) const override;
    size_t UnredeemedCount() const override;

private:
    // A draw's prize in a new entry of its own, as a manual draw's.
    void AddDrawEntry(const Text& prize, const Text& account);

    RunRecord& m_record;
    ProgressLog& m_progress;
    const bool& m_keeping;
    std::function<void()> m_changed;
};

}  // namespace luckycode
