// The controls interface the run layers use, over the window's widgets.
#include "app/WindowControlsAdapter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWebEngineView>

#include "app/NoticeEdit.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// A box's text as the window's edge gives it: GBK with every line break as "\r\n".
Text BoxText(QString plain) {
    plain.replace(u'\n', QStringLiteral("\r\n"));
    return QStringToGbk(plain);
}

// A Text for a box: its "\r\n" become line breaks.
QString BoxString(const Text& text) {
    QString plain = GbkToQString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain;
}

}  // namespace

WindowControlsAdapter::WindowControlsAdapter(const bool& windowOpen, ControlHooks hooks)
    : m_windowOpen(windowOpen), m_hooks(std::move(hooks)) {}

Text WindowControlsAdapter::CodeListText() const {
    return BoxText(m_widgets.codeListBox->toPlainText());
}

void WindowControlsAdapter::SetCodeListText(const Text& text) {
    if (!m_windowOpen) return;
    m_widgets.codeListBox->setPlainText(BoxString(text));
}

Text WindowControlsAdapter::SpeedText() const {
    return QStringToGbk(m_widgets.speedBox->text());
}

Text WindowControlsAdapter::DrawCountText() const {
    return QStringToGbk(m_widgets.drawCountBox->text());
}

bool WindowControlsAdapter::DrawWhileRedeemingChecked() const {
    return m_widgets.drawWhileRedeemingCheck->isChecked();
}

Text WindowControlsAdapter::BrowserAddress() const {
    const QWebEngineView* browser = m_widgets.loginBrowser;
    return QStringToGbk(browser ? browser->url().toString(QUrl::FullyEncoded) : QString());
}

void WindowControlsAdapter::AppendNotice(const Text& text) {
    if (!m_windowOpen) return;
    m_widgets.noticeBox->AppendAtEnd(text);
}

void WindowControlsAdapter::ShowRunProgress(const Text& progress) {
    m_hooks.runProgress(progress);
}

void WindowControlsAdapter::ShowAwaitedAnswer(const Text& awaited) {
    m_hooks.awaitedAnswer(GbkToQString(awaited));
}

bool WindowControlsAdapter::IsOpen() const {
    return m_windowOpen;
}

}  // namespace luckycode
