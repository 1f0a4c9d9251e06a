// A stand-in for the window's controls and its record, for driving handlers without the window.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "core/WindowControls.h"
#include "redeem/RecordSink.h"
#include "redeem/RunNotices.h"
#include "text/CodePages.h"

namespace luckycode::testing {

// Both interfaces in one object, so that each notice is stamped with the entries the record had.
class FakeControls : public WindowControls, public RecordSink {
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
    // The record's side: each result kept as a RecordCall with the cells the record makes of it.
    void Listed(const std::vector<Text>& codes) override { (void)codes; }
    bool Sending(const RunRequest& request) override {
        (void)request;
        return true;
    }
    size_t CodeAnswered(const CodeResult& result) override {
        NoteEarlierRequest(result.code,
                           MayHaveArrivedUnseen(result.answer.outcome, result.sentTwice),
                           result.answer.outcome == CodeOutcome::Redeemed);
        recordCalls.push_back({result.code,
                               result.message,
                               {},
                               std::nullopt,
                               result.account,
                               false,
                               OutcomeText(result.answer),
                               LeavesCodeUnredeemed(result.answer.outcome)});
        if (onRecord) onRecord(recordCalls.back());
        return recordCalls.size() - 1;
    }
    void DrawAnswered(const RunDrawResult& result, std::optional<size_t> codeEntry) override {
        RecordDraw(DrawPrizeCell(result), codeEntry, result.account);
    }
    void DrawNotSent(size_t codeEntry) override { RecordDraw(Gbk("未抽奖"), codeEntry, {}); }
    void ManualDrawAnswered(const DrawResult& result) override {
        RecordDraw(DrawRecordText(result), std::nullopt, result.account);
    }
    // The window's memory of requests that may have reached the service, kept as the record
    // keeps it: the first reason stays until the code is redeemed.
    std::map<Text, EarlierRequest> earlier;
    EarlierRequest EarlierRequestOf(const Text& code) const override {
        const auto found = earlier.find(code);
        return found == earlier.end() ? EarlierRequest::None : found->second;
    }
    // What the record holds of redemptions, as the record keeps it: each code with the accounts
    // that redeemed it.
    std::map<Text, std::vector<Text>> redeemedBy;
    bool RedeemedBefore(const Text& code, const Text& account) const override {
        const auto found = redeemedBy.find(code);
        return found != redeemedBy.end() && std::find(found->second.begin(), found->second.end(),
                                                      account) != found->second.end();
    }
    size_t UnredeemedCount() const override { return 0; }
    bool IsOpen() const override { return open; }

private:
    void RecordDraw(const Text& prize, std::optional<size_t> codeEntry, const Text& account) {
        recordCalls.push_back({{}, {}, prize, codeEntry, account, true, {}, false});
        if (onRecord) onRecord(recordCalls.back());
    }
    void NoteEarlierRequest(const Text& code, EarlierRequest why, bool redeemed) {
        if (why == EarlierRequest::None && redeemed)
            earlier.erase(code);
        else if (why != EarlierRequest::None)
            earlier.emplace(code, why);
    }
};

}  // namespace luckycode::testing
