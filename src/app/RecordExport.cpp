// The run record out of the window: on the clipboard, or in a file the user picks.
#include "app/RecordExport.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QGuiApplication>

#include "app/FileDialogs.h"
#include "record/RecordFile.h"
#include "record/RecordTable.h"
#include "record/RunRecord.h"

namespace luckycode {

RecordExport::RecordExport(QWidget& window, const RunRecord& record, const bool& windowOpen)
    : m_window(window), m_record(record), m_windowOpen(windowOpen) {}

void RecordExport::CopyRecord() const {
    QGuiApplication::clipboard()->setText(RecordTabText(m_record));
}

void RecordExport::CopyUnredeemedCodes() const {
    // One per line, as the code list takes them.
    QGuiApplication::clipboard()->setText(m_record.UnredeemedCodes().join(u'\n'));
}

void RecordExport::OpenSaveDialog(const RecordFormat& format) {
    OpenFileDialog(m_window, m_dialog, "exportDialog", QStringLiteral("导出兑换记录"),
                   RecordFileName(QDate::currentDate(), format), QString::fromUtf8(format.filter),
                   QFileDialog::AcceptSave, [this, &format](const QString& path) {
                       if (m_windowOpen) SaveTo(path, format);
                   });
}

bool RecordExport::SaveTo(const QString& path, const RecordFormat& format) {
    QString reason;
    if (WriteWholeFile(format.bytes(m_record), path, &reason)) return true;
    ShowFailureBox(
        m_window, "exportFailedBox", QStringLiteral("导出兑换记录"),
        QStringLiteral("无法写入文件 %1：\n%2").arg(QDir::toNativeSeparators(path), reason));
    return false;
}

}  // namespace luckycode
