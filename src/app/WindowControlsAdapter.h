// The controls interface the run layers use, over the window's widgets and its run record.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "core/WindowControls.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWebEngineView;

namespace luckycode {

class NoticeEdit;
class ProgressLog;
class RunRecord;

// The window's widgets that a run reads and writes; the window owns them.
struct ControlWidgets {
    QPlainTextEdit* codeListBox = nullptr;
    QLineEdit* speedBox = nullptr;
    QLineEdit* drawCountBox = nullptr;
    QCheckBox* drawWhileRedeemingCheck = nullptr;
    QPointer<QWebEngineView> loginBrowser;  // null once the window has destroyed it
    NoticeEdit* noticeBox = nullptr;
};

// What the window does itself when a run tells it something beyond its widgets.
struct ControlHooks {
    // An entry of the record was added or changed.
    std::function<void()> recordChanged;
    // For the title: how far a run is, and what a request waits for.
    std::function<void(const Text&)> runProgress;
    std::function<void(const QString&)> awaitedAnswer;
};

// WindowControls for the window. `windowOpen`, `record` and `progress` are the window's own and
// outlive this; what goes into the record goes to the progress file too while one is set. Once
// `windowOpen` is false, writes are dropped and reads give the last values. The widgets come once
// they are built (Attach), before the first call.
class WindowControlsAdapter : public WindowControls {
public:
    WindowControlsAdapter(const bool& windowOpen, RunRecord& record, ProgressLog& progress,
                          ControlHooks hooks);

    void Attach(const ControlWidgets& widgets) { m_widgets = widgets; }

    Text CodeListText() const override;
    void SetCodeListText(const Text& text) override;
    Text SpeedText() const override;
    Text DrawCountText() const override;
    bool DrawWhileRedeemingChecked() const override;
    Text BrowserAddress() const override;
    void AppendNotice(const Text& text) override;
    size_t RecordCode(const Text& code, const Text& message, const Text& account) override;
    void RecordListed(const std::vector<Text>& codes) override;
    void ShowRunProgress(const Text& progress) override;
    void ShowAwaitedAnswer(const Text& awaited) override;
    void RecordDraw(const Text& prize, std::optional<size_t> codeEntry,
                    const Text& account) override;
    void RecordEarlierRequest(const Text& code, EarlierRequest why) override;
    EarlierRequest EarlierRequestOf(const Text& code) const override;
    size_t UnredeemedCount() const override;
    void RecordOutcome(size_t codeEntry, const Text& outcome, bool unredeemed) override;
    bool RecordSending(const Text& code, bool draw) override;
    bool IsOpen() const override;

private:
    const bool& m_windowOpen;
    RunRecord& m_runRecord;
    ProgressLog& m_progress;
    ControlHooks m_hooks;
    ControlWidgets m_widgets;
};

}  // namespace luckycode
