// The tool's only window: its controls, their handlers and the controls interface.
#pragma once

#include <QWidget>
#include <memory>

#include "draw/ToolContext.h"
#include "draw/WindowControls.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;

namespace luckycode {

class BrowserWindows;
class HyperlinkLabel;
class NoticeBox;
class NumberKeyFilter;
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
    int DrawWhileRedeemingState() const override;
    Text BrowserAddress() const override;
    void AppendNotice(const Text& text) override;
    bool IsOpen() const override;

    // The whole text of the notice box, line breaks as "\r\n" both ways.
    Text NoticeText() const;
    void SetNoticeText(const Text& text);
    void SetCaption(const Text& caption);

    // The handlers of clearCodesLink and stopButton (stopButton's also runs at close).
    void ClearCodes();
    void RequestStop();

    // Moves the window so that it stands in the middle of its screen.
    void CentreOnScreen();

    ToolContext& context() { return m_context; }
    QWebEngineView* loginBrowser() const { return m_loginBrowser; }
    QWebEngineProfile* browserProfile() const { return m_browserProfile.get(); }
    // The windows the browser's pages opened; they close with this window.
    BrowserWindows* browserWindows() const { return m_browserWindows.get(); }

signals:
    // The user closed the window (or it was closed for them).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();

    SharedState& m_shared;
    ToolContext m_context;
    bool m_open = true;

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
    NoticeBox* m_noticeBox = nullptr;
};

// The font family for the window's text: SimSun where installed, else a CJK font of
// fonts-noto-cjk (`serif` picks the Song-style one).
QString CjkFontFamily(bool serif);

}  // namespace luckycode
