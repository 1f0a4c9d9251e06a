// The tool's only window: its controls, their places and their handlers.
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/AwaitedAnswer.h"
#include "app/BrowserWindow.h"
#include "app/CodeListEdit.h"
#include "app/DesktopNotices.h"
#include "app/HostsNotice.h"
#include "app/HyperlinkLabel.h"
#include "app/LoginBrowser.h"
#include "app/NoticeEdit.h"
#include "app/NumberKeyFilter.h"
#include "app/PageCertificateNotice.h"
#include "app/PageLoadNotice.h"
#include "app/RetryPrompts.h"
#include "app/SharedState.h"
#include "app/WindowCommands.h"
#include "app/WindowLanguage.h"
#include "app/WindowTitle.h"
#include "draw/Draw.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "page/BindRegion.h"
#include "redeem/ManualDraw.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunAlerts.h"
#include "redeem/RunRedemption.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// The codes the list starts with, one per line and no line end after the last.
constexpr const char* kInitialCodes =
    "A7K2QX\r\nB3M9TZ\r\nC8P4WN\r\nD2R6YH\r\nE5T1VL\r\nF9W3KC\r\nG4X8MP\r\nH6Z2RB\r\n"
    "J1C7SD\r\nK3F5GU\r\nL8H4JE";

// The places and sizes of the layout fit a 12-pixel GUI font.
constexpr int kGuiFontPixels = 12;
constexpr int kLinkFontPixels = 16;

// A group box drawn as the layout expects: the title's ink sits wholly above y = 14, where the
// children start, and the frame runs through the middle of the title. Qt's own styles
// would put a CJK title lower and the children would cover it.
class GroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QRect ink = metrics.tightBoundingRect(title());
        const int baseline = 1 - ink.top();
        const int frameTop = std::max(0, baseline - ink.height() / 2);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect().adjusted(0, frameTop, 0, 0);
        frame.lineWidth = 1;
        frame.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, this);
        const int textLeft = 8;
        const QRect textBack(textLeft - 2, 0, metrics.horizontalAdvance(title()) + 4, baseline + 2);
        painter.fillRect(textBack, palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QPoint(textLeft, baseline), title());
    }
};

template <typename Control>
Control* Place(Control* control, const char* identifier, const QString& accessibleName, int x,
               int y, int width, int height) {
    control->setObjectName(QString::fromLatin1(identifier));
    control->setAccessibleName(accessibleName);
    control->setGeometry(x, y, width, height);
    return control;
}

template <typename Box>
Box* MultiLineBox(QWidget* container, Qt::Alignment alignment, const QColor& textColour) {
    auto* box = new Box(container);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QTextOption option = box->document()->defaultTextOption();
    option.setAlignment(alignment);
    box->document()->setDefaultTextOption(option);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, textColour);
    box->setPalette(palette);
    return box;
}

// Red on white, left-aligned, sunken: the box that every notice line goes to.
NoticeEdit* NoticeBoxControl(QWidget* container) {
    auto* box = new NoticeEdit(container);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Opaque, so that a repaint of the box (its scroll bar moves with every line) stops at the
    // box instead of repainting the group and the window behind it.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(255, 0, 0));
    box->setPalette(palette);
    return box;
}

QLineEdit* NumberBox(QWidget* container, const QString& initial, QObject* keyFilter) {
    auto* box = new QLineEdit(initial, container);
    box->setAlignment(Qt::AlignCenter);
    box->setFrame(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    box->setPalette(palette);
    box->installEventFilter(keyFilter);
    return box;
}

}  // namespace

QString CjkFontFamily(bool serif) {
    const QStringList families = QFontDatabase::families();
    for (const QString& simSun : {QStringLiteral("SimSun"), QStringLiteral("宋体")})
        if (families.contains(simSun)) return simSun;
    const QString noto =
        serif ? QStringLiteral("Noto Serif CJK SC") : QStringLiteral("Noto Sans CJK SC");
    const QString other =
        serif ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("Noto Serif CJK SC");
    if (families.contains(noto) || !families.contains(other)) return noto;
    return other;
}

MainWindow::MainWindow(HttpStack& http, const ServiceHosts& hosts, SharedState& shared,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_shared(shared),
      m_progressLog(
          m_runRecord,
          [this](const QString& reason) {
              m_controls.AppendNotice(
                  Gbk(QStringLiteral("无法写入进度文件 %1：%2。在进度能够保存之前不再发出请求；"
                                     "可以用“保存进度到文件…”另选一个文件")
                          .arg(QDir::toNativeSeparators(m_progressLog.Path()), reason) +
                      QStringLiteral("\r\n")));
          }),
      m_recordKeeper(m_runRecord, m_progressLog, m_open, [this] { UpdateRecordActions(); }),
      m_controls(m_open, {[this](const Text& progress) {
                              m_runProgress = progress;
                              UpdateTitle();
                          },
                          [this](const QString& awaited) { m_awaitedAnswer->Show(awaited); }}),
      m_context{m_controls, http, hosts, shared.stopRequested, shared.lastGtk},
      m_recordExport(*this, m_runRecord, m_open),
      m_progressCommands(
          *this, m_runRecord, m_progressLog, m_controls, [this] { return m_runsGoingOn > 0; },
          [this] { UpdateRecordActions(); }) {
    setObjectName(QStringLiteral("MainWindow"));
    setAccessibleName(QStringLiteral("幸运码兑换工具"));
    setFixedSize(kClientWidth, kClientHeight);

    // Before the first profile: the browser's own pages and menus speak the window's language.
    UseWindowLanguage();
    // No storage name: an off-the-record profile, nothing written to disk.
    m_browserProfile = std::make_unique<QWebEngineProfile>();
    m_browserWindows = std::make_unique<BrowserWindows>(m_browserProfile.get());
    m_browserPage = std::make_unique<SilentPage>(m_browserProfile.get(), m_browserWindows.get());
    MirrorCookies(*m_browserProfile, http.Cookies());
    // A refused certificate of the main page or of a window it opened becomes a notice line;
    // the handler runs from the event loop, once the notice box is built.
    const auto noticeCertificate = [this](const QUrl& url, QWebEngineCertificateError::Type type) {
        m_controls.AppendNotice(PageCertificateNotice(url.host(), type));
    };
    connect(m_browserPage.get(), &SilentPage::certificateRefused, this, noticeCertificate);
    connect(m_browserWindows.get(), &BrowserWindows::certificateRefused, this, noticeCertificate);
    // A live page that cannot be loaded (no service, a name that does not resolve) says why.
    connect(m_browserPage.get(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (const Text notice = PageNotLoadedNotice(info); !notice.empty())
                    m_controls.AppendNotice(notice);
            });
    // The page loads while the fonts are looked up and the controls built: starting the
    // browser's processes is the longest part of start-up.
    m_browserPage->setUrl(QUrl(GbkToQString(hosts.LivePageUrl())));

    QFont guiFont(CjkFontFamily(false));
    guiFont.setPixelSize(kGuiFontPixels);
    setFont(guiFont);
    m_desktopNotices = new DesktopNotices(*this);
    BuildControls();
    m_controls.Attach({m_codeListBox, m_speedBox, m_drawCountBox, m_drawWhileRedeemingCheck,
                       m_loginBrowser, m_noticeBox});
    ConnectHandlers();
    ConnectAutoRetry();
    m_codeListBox->SetInitialText(
        GbkToQString(kInitialCodes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

MainWindow::~MainWindow() {
    // The opened windows and the view go before their pages, the pages before their profile.
    m_browserWindows.reset();
    delete m_loginBrowser;
    m_loginBrowser = nullptr;
    m_browserPage.reset();
    m_browserProfile.reset();
}

void MainWindow::BuildControls() {
    m_numberKeyFilter = new NumberKeyFilter(this);

    m_loginGroup = Place(new GroupBox(QStringLiteral("快捷登陆"), this), "loginGroup",
                         QStringLiteral("快捷登陆"), 3, 3, 397, 314);
    m_loginBrowser = Place(new QWebEngineView(m_loginGroup), "loginBrowser",
                           QStringLiteral("登陆网页"), 5, 14, 384, 295);
    m_loginBrowser->setPage(m_browserPage.get());
    ReloadOnKeys(*this, *m_loginBrowser);
    // Lies over the browser's top-left corner.
    m_bindRegionButton = Place(new QPushButton(QStringLiteral("绑定大区"), this),
                               "bindRegionButton", QStringLiteral("绑定大区"), 13, 24, 72, 32);

    m_codesGroup = Place(new GroupBox(QStringLiteral("幸运码"), this), "codesGroup",
                         QStringLiteral("幸运码"), 400, 3, 120, 314);
    m_codeListBox = Place(MultiLineBox<CodeListEdit>(m_codesGroup, Qt::AlignHCenter, Qt::black),
                          "codeListBox", QStringLiteral("幸运码列表"), 2, 14, 114, 279);
    m_latestCodesLink = Place(
        new HyperlinkLabel(
            QStringLiteral(">最新RADU码<"), QString::fromStdString(NewsPageUrlFromEnvironment()),
            {QColor(255, 0, 0), QColor(128, 0, 0), QColor(51, 153, 255), QColor(192, 192, 192)},
            m_codesGroup),
        "latestCodesLink", QStringLiteral("最新RADU码"), 1, 293, 118, 19);
    QFont linkFont(CjkFontFamily(true));
    linkFont.setPixelSize(kLinkFontPixels);
    linkFont.setWeight(QFont::Normal);
    m_latestCodesLink->setFont(linkFont);
    // On the right end of the code group's top edge.
    m_clearCodesLink =
        Place(new HyperlinkLabel(
                  QStringLiteral("清空"), QString(),
                  {QColor(0, 0, 255), QColor(0, 0, 255), QColor(255, 0, 0), QColor()}, this),
              "clearCodesLink", QStringLiteral("清空幸运码"), 488, 1, 32, 16);

    m_operationGroup = Place(new GroupBox(QStringLiteral("操作区"), this), "operationGroup",
                             QStringLiteral("操作区"), 3, 320, 117, 152);
    m_drawWhileRedeemingCheck =
        Place(new QCheckBox(QStringLiteral("边兑换边抽奖"), m_operationGroup),
              "drawWhileRedeemingCheck", QStringLiteral("边兑换边抽奖"), 12, 16, 96, 16);
    m_drawWhileRedeemingCheck->setChecked(true);
    m_exchangeButton = Place(new QPushButton(QStringLiteral("兑换抽奖机会"), m_operationGroup),
                             "exchangeButton", QStringLiteral("兑换抽奖机会"), 5, 32, 104, 30);
    m_speedLabel = Place(new QLabel(QStringLiteral("兑换速度:"), m_operationGroup), "speedLabel",
                         QStringLiteral("兑换速度"), 6, 67, 55, 16);
    m_speedBox = Place(NumberBox(m_operationGroup, QStringLiteral("1000"), m_numberKeyFilter),
                       "speedBox", QStringLiteral("兑换速度(毫秒)"), 61, 64, 48, 24);
    m_stopButton = Place(new QPushButton(QStringLiteral("停止兑换"), m_operationGroup),
                         "stopButton", QStringLiteral("停止兑换"), 5, 86, 104, 28);
    m_drawCountLabel = Place(new QLabel(QStringLiteral("抽奖次数"), m_operationGroup),
                             "drawCountLabel", QStringLiteral("抽奖次数标签"), 67, 114, 48, 16);
    // Transparent: the group box shows through.
    m_drawCountLabel->setAutoFillBackground(false);
    m_manualDrawButton = Place(new QPushButton(QStringLiteral("手动抽奖"), m_operationGroup),
                               "manualDrawButton", QStringLiteral("手动抽奖"), 5, 118, 60, 30);
    m_drawCountBox = Place(NumberBox(m_operationGroup, QStringLiteral("20"), m_numberKeyFilter),
                           "drawCountBox", QStringLiteral("抽奖次数"), 66, 129, 48, 20);

    m_noticeGroup = Place(new GroupBox(QStringLiteral("提示信息"), this), "noticeGroup",
                          QStringLiteral("提示信息"), 120, 320, 400, 152);
    m_noticeBox = Place(NoticeBoxControl(m_noticeGroup), "noticeBox", QStringLiteral("提示信息框"),
                        3, 14, 389, 135);
    m_commands = WindowCommands({m_runRecord, m_recordExport, m_progressCommands,
                                 [this](bool on) { SetAutoRetry(on); },
                                 [this](bool on) {
                                     m_retrySettings.learnPace = on;
                                     UpdateTitle();
                                 },
                                 [this] { return m_retrySettings.enabled; },
                                 [this](bool on) { m_desktopNotices->SetEnabled(on); }});
    m_commandActions = CommandActions(*this, m_commands);
    m_autoRetryAction = findChild<QAction*>(QStringLiteral("autoRetryAction"));
    m_noticeBox->AddMenuActions(m_commandActions);
    UpdateRecordActions();

    // The switch where a user finds it: a link on the right of the notice group's title row,
    // beside nothing the layout places there.
    m_optionsLink =
        Place(new HyperlinkLabel(
                  QStringLiteral("选项"), QString(),
                  {QColor(0, 0, 255), QColor(0, 0, 255), QColor(255, 0, 0), QColor()}, this),
              "optionsLink", QStringLiteral("选项"), 486, 318, 32, 16);
    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("optionsMenu"));
    m_optionsMenu->setToolTipsVisible(true);
    m_optionsMenu->addActions(OptionsMenuActions(m_commandActions, m_commands));
    m_optionsLink->raise();

    m_bindRegionButton->raise();
    m_clearCodesLink->raise();
}

void MainWindow::ConnectHandlers() {
    // Handlers run nested inside the waits of other handlers, as the waits dispatch events.
    connect(m_exchangeButton, &QPushButton::clicked, this, [this] {
        // A question waits for its own answer: the press is none.
        if (m_retryPrompts->RaiseQuestion()) return;
        if (m_progressCommands.Resuming()) {
            m_controls.AppendNotice(Gbk("正在从进度文件继续：完成后再按“兑换抽奖机会”") + "\r\n");
            return;
        }
        // A retrying run is under way: the press makes a wait go on instead of starting
        // another pass; with no wait on, it says so.
        if (m_runSignals.ActiveRuns() > 0) {
            if (!m_runSignals.Waiting())
                m_controls.AppendNotice(Gbk("兑换正在进行，不会再开始一遍；要停下请按“停止兑换”") +
                                        "\r\n");
            m_runSignals.GoOnPressed();
            return;
        }
        ++m_runsGoingOn;
        // What of the run calls for a user who left the window becomes a desktop notification.
        RunAlerts alerts([this](const RunAlert& alert) { m_desktopNotices->Tell(alert); });
        if (m_retrySettings.enabled)
            RunRedemptionWithRetry(m_context, m_recordKeeper, m_retrySettings,
                                   {*m_pauseClock, m_runSignals, *m_retryPrompts}, &alerts);
        else
            RunRedemption(m_context, m_recordKeeper, &alerts);
        --m_runsGoingOn;
        // A long run may end while the user works in another window.
        if (m_open && !isActiveWindow()) QApplication::alert(this);
    });
    connect(m_manualDrawButton, &QPushButton::clicked, this, [this] {
        if (m_progressCommands.Resuming()) {
            m_controls.AppendNotice(Gbk("正在从进度文件继续：完成后再抽奖") + "\r\n");
            return;
        }
        // A stop left over from an earlier run is not meant for this series.
        if (m_retrySettings.enabled && m_runsGoingOn == 0) m_shared.stopRequested = false;
        ManualDraw(m_context, m_recordKeeper, m_retrySettings.enabled);
    });
    connect(m_bindRegionButton, &QPushButton::clicked, this,
            [this] { BindRegion(*m_shared.pageObject, m_loginBrowser); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { RequestStop(); });
    connect(m_latestCodesLink, &HyperlinkLabel::openFailed, this, [this] {
        m_controls.AppendNotice(NewsPageNotOpenedNotice(m_latestCodesLink->Target()));
    });
    connect(m_clearCodesLink, &HyperlinkLabel::pressed, this, [this] { ClearCodes(); });
    connect(m_codeListBox, &CodeListEdit::pasted, this,
            [this](const PastedCodes& read) { m_controls.AppendNotice(PasteNotice(read)); });
    connect(m_optionsLink, &HyperlinkLabel::pressed, this, [this] {
        m_optionsMenu->popup(m_optionsLink->mapToGlobal(QPoint(0, m_optionsLink->height())));
    });
}

void MainWindow::ConnectAutoRetry() {
    m_awaitedAnswer = new AwaitedAnswer(this, [this] { UpdateTitle(); });
    m_retryPrompts = new RetryPrompts(
        *this, m_runSignals, [this] { UpdateTitle(); }, [this] { ShowSignIn(); });

    // A cookie from the browser (a sign-in) or from an answer may be the new session a paused
    // run waits for.
    const auto wake = [this] { m_runSignals.CookieArrived(); };
    connect(m_browserProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, wake);
    connect(&m_context.http.Cookies(), &CookieStore::cookieStored, this, wake,
            Qt::QueuedConnection);
    // The title names the account the cookies name, so it follows every sign-in and sign-out.
    const auto accountMayHaveChanged = [this] { UpdateTitle(); };
    connect(m_browserProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            accountMayHaveChanged);
    connect(m_browserProfile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
            accountMayHaveChanged);
    connect(&m_context.http.Cookies(), &CookieStore::cookieStored, this, accountMayHaveChanged,
            Qt::QueuedConnection);
    connect(&m_context.http.Cookies(), &CookieStore::cookieDeleted, this, accountMayHaveChanged,
            Qt::QueuedConnection);
}

void MainWindow::ShowSignIn() {
    if (!m_open) return;
    // The live page shows the sign-in to a visitor without a session.
    m_loginBrowser->setUrl(QUrl(GbkToQString(m_context.hosts.LivePageUrl())));
    raise();
    activateWindow();
    m_loginBrowser->setFocus();
    QApplication::alert(this);
}

void MainWindow::SetPauseClock(std::unique_ptr<PauseClock> clock) {
    m_pauseClock = std::move(clock);
}

void MainWindow::SetAutoRetry(bool on) {
    m_retrySettings.enabled = on;
    if (m_autoRetryAction->isChecked() != on) m_autoRetryAction->setChecked(on);
    // "自动调速" goes with it.
    UpdateEnabled(m_commandActions, m_commands);
    UpdateTitle();
}

void MainWindow::UpdateTitle() {
    if (!m_open) return;
    setWindowTitle(
        ComposeWindowTitle({m_caption, RunAccount(m_context), m_retrySettings.enabled,
                            m_retrySettings.enabled && m_retrySettings.learnPace, m_runProgress,
                            m_awaitedAnswer->TitleText(), m_retryPrompts->ResumeClock()},
                           QDateTime::currentDateTime()));
}

Text MainWindow::NoticeText() const {
    return m_noticeBox->WholeText();
}

void MainWindow::SetNoticeText(const Text& text) {
    if (!m_open) return;
    m_noticeBox->SetWholeText(text);
}

void MainWindow::SetCaption(const Text& caption) {
    if (!m_open) return;
    m_caption = caption;
    UpdateTitle();
}

void MainWindow::ClearCodes() {
    m_controls.SetCodeListText(Text());
}

void MainWindow::RequestStop() {
    m_shared.stopRequested = true;
    // A retrying run's wait ends at once rather than at its time.
    m_runSignals.Wake();
}

void MainWindow::UpdateRecordActions() {
    UpdateEnabled(m_commandActions, m_commands);
}

void MainWindow::CentreOnScreen() {
    const QScreen* shown = screen();
    if (!shown) return;
    QRect frame = frameGeometry();
    frame.moveCenter(shown->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    RequestStop();
    m_open = false;
    m_retryPrompts->WindowClosed();
    m_browserWindows->CloseAll();
    // Dialogs are windows of their own, which hiding this one leaves on the screen.
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) dialog->close();
    event->accept();
    emit closed();
}

}  // namespace luckycode
