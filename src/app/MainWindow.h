// The tool's only window: its controls, their places and their handlers.
#pragma once

#include <QWidget>
#include <memory>

#include "app/ProgressCommands.h"
#include "app/RecordExport.h"
#include "app/WindowCommands.h"
#include "app/WindowControlsAdapter.h"
#include "core/ToolContext.h"
#include "record/ProgressLog.h"
#include "record/RecordKeeper.h"
#include "record/RunRecord.h"
#include "redeem/PauseClock.h"
#include "redeem/RetrySettings.h"
#include "redeem/RunSignals.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace luckycode {

class AwaitedAnswer;
class CodeListEdit;
class BrowserWindows;
class DesktopNotices;
class HyperlinkLabel;
class NoticeEdit;
class NumberKeyFilter;
class RetryPrompts;
class SilentPage;
struct SharedState;

// The window with every control at its place. Each control's objectName is its identifier
// (codeListBox, speedBox, ...). `http`, `hosts` and `shared` must outlive the window. The
// browser starts loading the promotion's live page at construction; the caption and the
// notice text are left to FillWindowTexts. The run layers reach it through Controls().
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The client area that holds the layout.
    static constexpr int kClientWidth = 523;
    static constexpr int kClientHeight = 475;

    MainWindow(HttpStack& http, const ServiceHosts& hosts, SharedState& shared,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the run layers see and change of the window (the controls of its ToolContext).
    WindowControlsAdapter& Controls() { return m_controls; }

    // The whole text of the notice box, line breaks as "\r\n" both ways.
    Text NoticeText() const;
    void SetNoticeText(const Text& text);
    void SetCaption(const Text& caption);

    // The handlers of clearCodesLink and stopButton (stopButton's also runs at close).
    void ClearCodes();
    void RequestStop();

    const RunRecord& Record() const { return m_runRecord; }
    // What the window's runs and manual draws tell of what they did.
    RecordSink& RecordOfRuns() { return m_recordKeeper; }

    // "自动重试": off when the window opens, switched from the notice box's menu or the
    // options link; nothing is saved. Tests may change its timing.
    RetrySettings& Retry() { return m_retrySettings; }
    void SetAutoRetry(bool on);
    // What the window tells a waiting run; whether one is waiting.
    const RunSignals& RetrySignals() const { return m_runSignals; }
    // The clock, wait and random source of retrying runs; tests put in their own.
    void SetPauseClock(std::unique_ptr<PauseClock> clock);

    // "桌面通知": the desktop notifications of the window's runs.
    DesktopNotices& Notifications() { return *m_desktopNotices; }

    // Moves the window so that it stands in the middle of its screen.
    void CentreOnScreen();

    ToolContext& Context() { return m_context; }
    QWebEngineView* LoginBrowser() const { return m_loginBrowser; }
    QWebEngineProfile* BrowserProfile() const { return m_browserProfile.get(); }
    // The windows the browser's pages opened; they close with this window.
    BrowserWindows* OpenedWindows() const { return m_browserWindows.get(); }

signals:
    // The user closed the window (or it was closed for them).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void UpdateRecordActions();
    void ConnectAutoRetry();
    // Brings the sign-in of the embedded browser to the front.
    void ShowSignIn();
    // Sets the title from its parts as they are (see ComposeWindowTitle).
    void UpdateTitle();

    SharedState& m_shared;
    bool m_open = true;
    RunRecord m_runRecord;
    ProgressLog m_progressLog;
    // Where the window's runs and manual draws keep what they did.
    RecordKeeper m_recordKeeper;
    // Declared before the context, whose controls it is.
    WindowControlsAdapter m_controls;
    ToolContext m_context;
    RecordExport m_recordExport;
    ProgressCommands m_progressCommands;
    int m_runsGoingOn = 0;  // runs of the exchange button under way, nested ones counted
    RetrySettings m_retrySettings;
    std::unique_ptr<PauseClock> m_pauseClock = std::make_unique<PauseClock>();
    RunSignals m_runSignals;
    Text m_caption;
    Text m_runProgress;  // "12/50，约 0:38" while a run goes on
    RetryPrompts* m_retryPrompts = nullptr;
    AwaitedAnswer* m_awaitedAnswer = nullptr;
    DesktopNotices* m_desktopNotices = nullptr;

    // Declared in this order so that the pages go before their profile.
    std::unique_ptr<QWebEngineProfile> m_browserProfile;
    std::unique_ptr<BrowserWindows> m_browserWindows;
    std::unique_ptr<SilentPage> m_browserPage;
    NumberKeyFilter* m_numberKeyFilter = nullptr;

    QGroupBox* m_loginGroup = nullptr;
    QWebEngineView* m_loginBrowser = nullptr;
    QPushButton* m_bindRegionButton = nullptr;
    QGroupBox* m_codesGroup = nullptr;
    CodeListEdit* m_codeListBox = nullptr;
    HyperlinkLabel* m_latestCodesLink = nullptr;
    HyperlinkLabel* m_clearCodesLink = nullptr;
    QGroupBox* m_operationGroup = nullptr;
    QCheckBox* m_drawWhileRedeemingCheck = nullptr;
    QPushButton* m_exchangeButton = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLineEdit* m_speedBox = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_drawCountLabel = nullptr;
    QPushButton* m_manualDrawButton = nullptr;
    QLineEdit* m_drawCountBox = nullptr;
    QGroupBox* m_noticeGroup = nullptr;
    NoticeEdit* m_noticeBox = nullptr;
    // The record's and the progress file's commands, and their actions in the same order.
    std::vector<WindowCommand> m_commands;
    QList<QAction*> m_commandActions;
    QAction* m_autoRetryAction = nullptr;
    HyperlinkLabel* m_optionsLink = nullptr;
    QMenu* m_optionsMenu = nullptr;
};

// The font family for the window's text: SimSun where installed, else a CJK font of
// fonts-noto-cjk (`serif` picks the Song-style one).
QString CjkFontFamily(bool serif);

}  // namespace luckycode
