// The controls interface the run layers use, over the window's widgets and its run record.
#include "app/WindowControlsAdapter.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWebEngineView>

#include "app/NoticeEdit.h"
#include "record/ProgressLog.h"
#include "record/RunRecord.h"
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

WindowControlsAdapter::WindowControlsAdapter(const bool& windowOpen, RunRecord& record,
                                             ProgressLog& progress, ControlHooks hooks)
    : m_windowOpen(windowOpen),
      m_runRecord(record),
      m_progress(progress),
      m_hooks(std::move(hooks)) {}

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

size_t WindowControlsAdapter::RecordCode(const Text& code, const Text& message,
                                         const Text& account) {
    // Entries stand for notice lines, and none are appended once the window is closed.
    if (!m_windowOpen) return m_runRecord.Entries().size();
    const size_t entry = m_runRecord.AddCode(GbkToQString(code), GbkToQString(message),
                                             QDateTime::currentDateTime(), GbkToQString(account));
    m_hooks.recordChanged();
    return entry;
}

void WindowControlsAdapter::RecordListed(const std::vector<Text>& codes) {
    if (!m_windowOpen) return;
    QStringList listed;
    for (const Text& code : codes) listed << GbkToQString(code);
    m_runRecord.AddListed(listed);
    m_progress.Listed(listed);
    m_hooks.recordChanged();
}

void WindowControlsAdapter::ShowRunProgress(const Text& progress) {
    m_hooks.runProgress(progress);
}

void WindowControlsAdapter::ShowAwaitedAnswer(const Text& awaited) {
    m_hooks.awaitedAnswer(GbkToQString(awaited));
}

void WindowControlsAdapter::RecordDraw(const Text& prize, std::optional<size_t> codeEntry,
                                       const Text& account) {
    if (!m_windowOpen) return;
    if (codeEntry)
        m_runRecord.SetPrize(*codeEntry, GbkToQString(prize));
    else
        m_runRecord.AddManualDraw(GbkToQString(prize), QDateTime::currentDateTime(),
                                  GbkToQString(account));
    m_progress.Drawn(codeEntry ? *codeEntry : m_runRecord.Entries().size() - 1);
    m_hooks.recordChanged();
}

void WindowControlsAdapter::RecordEarlierRequest(const Text& code, EarlierRequest why) {
    m_runRecord.MarkEarlierRequest(GbkToQString(code), why);
    m_progress.MaybeArrived(GbkToQString(code), why);
}

EarlierRequest WindowControlsAdapter::EarlierRequestOf(const Text& code) const {
    return m_runRecord.EarlierRequestOf(GbkToQString(code));
}

size_t WindowControlsAdapter::UnredeemedCount() const {
    return size_t(m_runRecord.UnredeemedCount());
}

void WindowControlsAdapter::RecordOutcome(size_t codeEntry, const Text& outcome, bool unredeemed) {
    if (!m_windowOpen) return;
    m_runRecord.SetOutcome(codeEntry, GbkToQString(outcome), unredeemed);
    m_progress.Answered(codeEntry);
    m_hooks.recordChanged();
}

bool WindowControlsAdapter::RecordSending(const Text& code, bool draw) {
    // A redemption on its way is on the disk before it goes: after a crash its code is known to
    // have been sent, with no answer seen.
    if (!draw) m_progress.Sending(GbkToQString(code));
    return m_progress.Writable();
}

bool WindowControlsAdapter::IsOpen() const {
    return m_windowOpen;
}

}  // namespace luckycode
