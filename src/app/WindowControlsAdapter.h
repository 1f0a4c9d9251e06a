// The controls interface the run layers use, over the window's widgets.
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
    // For the title: how far a run is, and what a request waits for.
    std::function<void(const Text&)> runProgress;
    std::function<void(const QString&)> awaitedAnswer;
};

// WindowControls for the window. `windowOpen` is the window's own and outlives this. Once it is
// false, writes are dropped and reads give the last values. The widgets come once they are built
// (Attach), before the first call.
class WindowControlsAdapter : public WindowControls {
public:
    WindowControlsAdapter(const bool& windowOpen, ControlHooks hooks);

    void Attach(const ControlWidgets& widgets) { m_widgets = widgets; }

    Text CodeListText() const override;
    void SetCodeListText(const Text& text) override;
    Text SpeedText() const override;
    Text DrawCountText() const override;
    bool DrawWhileRedeemingChecked() const override;
    Text BrowserAddress() const override;
    void AppendNotice(const Text& text) override;
    void ShowRunProgress(const Text& progress) override;
    void ShowAwaitedAnswer(const Text& awaited) override;
    bool IsOpen() const override;

private:
    const bool& m_windowOpen;
    ControlHooks m_hooks;
    ControlWidgets m_widgets;
};

}  // namespace luckycode
