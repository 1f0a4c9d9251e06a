// What the handlers may see and change of the window.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "text/Text.h"

namespace luckycode {

// Why a code's earlier request may have reached the service unseen; None: nothing is known.
enum class EarlierRequest { None, Unanswered, SentTwice };

// Implemented by the main window (and by fakes in tests). Box texts cross as GBK with every
// line break as "\r\n". Once the window is closed, reads give the last values and writes are
// dropped, so a handler still unwinding never touches a destroyed control.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    virtual Text CodeListText() const = 0;
    virtual void SetCodeListText(const Text& text) = 0;
    virtual Text SpeedText() const = 0;
    virtual Text DrawCountText() const = 0;
    virtual bool DrawWhileRedeemingChecked() const = 0;
    // The address of the page the embedded browser shows.
    virtual Text BrowserAddress() const = 0;
    // Inserts `text` unchanged at the end of the notice box and scrolls it into view.
    virtual void AppendNotice(const Text& text) = 0;
    // The run record, told right after the notice line it stands for was appended. A code a
    // run sent, its answer's message and the account it went to (empty when not known); gives
    // the entry's number for the draw that follows.
    virtual size_t RecordCode(const Text& code, const Text& message, const Text& account) = 0;
    // A draw's line without its line end: the prize of entry `codeEntry`, or, with none, the
    // entry of a manual draw that went to `account` (empty when not known).
    virtual void RecordDraw(const Text& prize, std::optional<size_t> codeEntry,
                            const Text& account) = 0;
    // The outcome of entry `codeEntry` (GBK, "兑换成功", "无应答（超时 60 秒）"), told right after
    // RecordCode; `unredeemed` when the code may still redeem if sent again. Kept by a window
    // with a record; nothing to do for one without.
    virtual void RecordOutcome(size_t codeEntry, const Text& outcome, bool unredeemed) {
        (void)codeEntry, (void)outcome, (void)unredeemed;
    }
    // The codes of a run's list, at its start: those never sent are still to be redeemed.
    virtual void RecordListed(const std::vector<Text>& codes) { (void)codes; }
    // The window's memory of a code across runs: its earlier request had no answer or may have
    // been sent twice, so the service may have redeemed it unseen. The first reason stays until
    // `why` is None: the code was redeemed, and nothing about it is in doubt any more.
    virtual void RecordEarlierRequest(const Text& code, EarlierRequest why) {
        (void)code, (void)why;
    }
    virtual EarlierRequest EarlierRequestOf(const Text& code) const {
        (void)code;
        return EarlierRequest::None;
    }
    // Told right before a request goes out: the redemption of `code`, or (`draw`) the draw of
    // its chance, `code` empty for a manual draw. False when the request must not go out because
    // what comes of it could not be kept (the progress file cannot be written); the window has
    // said why.
    virtual bool RecordSending(const Text& code, bool draw) {
        (void)code;
        (void)draw;
        return true;
    }
    // How many codes "复制未兑换的码" would copy now, those of earlier runs in this window among
    // them; 0 for a window without a record.
    virtual size_t UnredeemedCount() const { return 0; }
    // What a request on its way waits for ("等待应答 A7K2QX", GBK), for the title when it takes
    // long; empty once its answer came.
    virtual void ShowAwaitedAnswer(const Text& awaited) { (void)awaited; }
    // How far a run is ("12/50，约 0:38", GBK), for the title; empty when no run goes on.
    virtual void ShowRunProgress(const Text& progress) { (void)progress; }
    // False once the user has closed the window.
    virtual bool IsOpen() const = 0;
};

}  // namespace luckycode
