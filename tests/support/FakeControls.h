// A stand-in for the window's controls, for driving handlers without the window.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "core/WindowControls.h"

namespace luckycode::testing {

class FakeControls : public WindowControls {
public:
    Text codeList;
    Text speed = "0";
    Text drawCount = "0";
    bool drawWhileRedeeming = false;
    Text browserAddress;
    bool open = true;
    std::vector<Text> notices;
    // Runs after every notice, with the number of notices so far.
    std::function<void(size_t)> onNotice;
    // What the run record was told, in order; RecordCode gives the number of its call.
    struct RecordCall {
        Text code;
        Text message;
        Text prize;
        std::optional<size_t> codeEntry;  // for a draw: the code's call, none for a manual one
        Text account;
        bool draw = false;
        Text outcome;  // what RecordOutcome said of a code's call
        bool unredeemed = false;
    };
    std::vector<RecordCall> recordCalls;
    // Runs after every call to the record, with the call.
    std::function<void(const RecordCall&)> onRecord;
    // How many entries the record had (codes and manual draws, not a code's draw) at each
    // notice, for telling which notices belong to which entry (a test that clears recordCalls
    // clears notices with them).
    std::vector<size_t> entriesAtNotice;
    size_t Entries() const {
        size_t entries = 0;
        for (const RecordCall& call : recordCalls) entries += !call.draw || !call.codeEntry;
        return entries;
    }

    Text CodeListText() const override { return codeList; }
    void SetCodeListText(const Text& text) override { codeList = text; }
    Text SpeedText() const override { return speed; }
    Text DrawCountText() const override { return drawCount; }
    bool DrawWhileRedeemingChecked() const override { return drawWhileRedeeming; }
    Text BrowserAddress() const override { return browserAddress; }
    void AppendNotice(const Text& text) override {
        entriesAtNotice.push_back(Entries());
        notices.push_back(text);
        if (onNotice) onNotice(notices.size());
    }
    size_t RecordCode(const Text& code, const Text& message, const Text& account) override {
        recordCalls.push_back({code, message, {}, std::nullopt, account, false, {}, false});
        if (onRecord) onRecord(recordCalls.back());
        return recordCalls.size() - 1;
    }
    void RecordDraw(const Text& prize, std::optional<size_t> codeEntry,
                    const Text& account) override {
        recordCalls.push_back({{}, {}, prize, codeEntry, account, true, {}, false});
        if (onRecord) onRecord(recordCalls.back());
    }
    void RecordOutcome(size_t codeEntry, const Text& outcome, bool unredeemed) override {
        if (codeEntry >= recordCalls.size()) return;
        recordCalls[codeEntry].outcome = outcome;
        recordCalls[codeEntry].unredeemed = unredeemed;
    }
    // The window's memory of requests that may have reached the service, kept as the record
    // keeps it: the first reason stays until the code is redeemed.
    std::map<Text, EarlierRequest> earlier;
    void RecordEarlierRequest(const Text& code, EarlierRequest why) override {
        if (why == EarlierRequest::None)
            earlier.erase(code);
        else
            earlier.emplace(code, why);
    }
    EarlierRequest EarlierRequestOf(const Text& code) const override {
        const auto found = earlier.find(code);
        return found == earlier.end() ? EarlierRequest::None : found->second;
    }
    bool IsOpen() const override { return open; }
};

}  // namespace luckycode::testing
