// The tool's only window: its controls, their handlers and the controls interface.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/RunRecord.h"
#include "core/ToolContext.h"
#include "core/WindowControls.h"
#include "redeem/PauseClock.h"
#include "redeem/RetrySettings.h"
#include "redeem/RunSignals.h"

class QAction;
class QCheckBox;
class QFileDialog;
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
class BrowserWindows;
class HyperlinkLabel;
class NoticeEdit;
class NumberKeyFilter;
class RetryPrompts;
class SilentPage;
struct SharedState;

// The window with every control at its place. Each control's objectName is its identifier
// (codeListBox, speedBox, ...). `http`, `hosts` and `shared` must outlive the window. The
// browser starts loading the promotion's live page at construction; the caption and the
// notice text are left to FillWindowTexts.
class MainWindow : public QWidget, public WindowControls {
    Q_OBJECT
public:
    // The client area that holds the layout.
    static constexpr int kClientWidth = 523;
    static constexpr int kClientHeight = 475;

    MainWindow(HttpStack& http, const ServiceHosts& hosts, SharedState& shared,
               QWidget* parent = nullptr);
    ~MainWindow() override;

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
    bool IsOpen() const override;

    // The whole text of the notice box, line breaks as "\r\n" both ways.
    Text NoticeText() const;
    void SetNoticeText(const Text& text);
    void SetCaption(const Text& caption);

    // The handlers of clearCodesLink and stopButton (stopButton's also runs at close).
    void ClearCodes();
    void RequestStop();

    // The notice box's record entries: the record as tab-separated rows on the clipboard, and
    // as a CSV file the user picks. Nothing is written unless the user asks. ExportRunRecord
    // only opens the save dialog (objectName exportDialog, not modal; an open one is raised)
    // and returns; the file is written when the user accepts it.
    void CopyRunRecord();
    void ExportRunRecord();
    // Writes the record to `path`; when that fails, a message box names the file and the
    // reason, and nothing else changes.
    bool ExportRunRecordTo(const QString& path);
    const RunRecord& Record() const { return m_runRecord; }
    // The codes whose latest outcome leaves them unredeemed, one per line, on the clipboard.
    void CopyUnredeemedCodes();

    // "自动重试": off when the window opens, switched from the notice box's menu or the
    // options link; nothing is saved. Tests may change its timing.
    RetrySettings& Retry() { return m_retrySettings; }
    void SetAutoRetry(bool on);
    // What the window tells a waiting run; whether one is waiting.
    const RunSignals& RetrySignals() const { return m_runSignals; }
    // The clock, wait and random source of retrying runs; tests put in their own.
    void SetPauseClock(std::unique_ptr<PauseClock> clock);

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
    // The caption, the account signed in, the switch's state, how far a run is and, while it
    // waits, when it goes on.
    void UpdateTitle();

    SharedState& m_shared;
    ToolContext m_context;
    bool m_open = true;
    RunRecord m_runRecord;
    RetrySettings m_retrySettings;
    std::unique_ptr<PauseClock> m_pauseClock = std::make_unique<PauseClock>();
    RunSignals m_runSignals;
    Text m_caption;
    Text m_runProgress;  // "12/50，约 0:38" while a run goes on
    RetryPrompts* m_retryPrompts = nullptr;
    AwaitedAnswer* m_awaitedAnswer = nullptr;

    // Declared in this order so that the pages go before their profile.
    std::unique_ptr<QWebEngineProfile> m_browserProfile;
    std::unique_ptr<BrowserWindows> m_browserWindows;
    std::unique_ptr<SilentPage> m_browserPage;
    NumberKeyFilter* m_numberKeyFilter = nullptr;

    QGroupBox* m_loginGroup = nullptr;
    QWebEngineView* m_loginBrowser = nullptr;
    QPushButton* m_bindRegionButton = nullptr;
    QGroupBox* m_codesGroup = nullptr;
    QPlainTextEdit* m_codeListBox = nullptr;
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
    QAction* m_copyRecordAction = nullptr;
    QAction* m_exportRecordAction = nullptr;
    QPointer<QFileDialog> m_exportDialog;
    QAction* m_copyUnredeemedAction = nullptr;
    QAction* m_autoRetryAction = nullptr;
    HyperlinkLabel* m_optionsLink = nullptr;
    QMenu* m_optionsMenu = nullptr;
};

// The font family for the window's text: SimSun where installed, else a CJK font of
// fonts-noto-cjk (`serif` picks the Song-style one).
QString CjkFontFamily(bool serif);

}  // namespace luckycode
