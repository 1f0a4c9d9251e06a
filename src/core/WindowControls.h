// What the handlers may see and change of the window.
#pragma once

#include "text/Text.h"

namespace luckycode {

// Implemented by the main window (and by fakes in tests): its boxes, the notice box, the title
// and whether it is open; what a run did goes to its RecordSink instead. Box texts cross as GBK
// with every line break as "\r\n". Once the window is closed, reads give the last values and writes
// are dropped, so a handler still unwinding never touches a destroyed control.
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
    // Inserts `text` unchanged at the end of the notice box, on a line of its own, and scrolls
    // it into view.
    virtual void AppendNotice(const Text& text) = 0;
    // What a request on its way waits for ("等待应答 A7K2QX", GBK), for the title when it takes
    // long; empty once its answer came.
    virtual void ShowAwaitedAnswer(const Text& awaited) { (void)awaited; }
    // How far a run is ("12/50，约 0:38", GBK), for the title; empty when no run goes on.
    virtual void ShowRunProgress(const Text& progress) { (void)progress; }
    // False once the user has closed the window.
    virtual bool IsOpen() const = 0;
};

}  // namespace luckycode
