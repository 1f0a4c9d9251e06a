// The run record out of the window: on the clipboard, or in a CSV file the user picks.
#include "app/RecordExport.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/QtSettingsOffDisk.h"
#include "app/RunRecord.h"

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

void RecordExport::OpenSaveDialog() {
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // Qt's dialog keeps its history and last folder in a settings file of its own; the tool
    // writes nothing the user did not ask for.
    KeepQtSettingsOffDisk();
    // Without a documents folder the dialog would open on the working folder, wherever the
    // tool was started from: the home folder is where a user looks.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(RecordFileName(QDate::currentDate()));
    auto* dialog = new QFileDialog(&m_window, QStringLiteral("导出兑换记录"), suggested,
                                   QStringLiteral("CSV 文件 (*.csv)"));
    dialog->setObjectName(QStringLiteral("exportDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: no loop of its own that a run's wait would sit under, and "停止兑换" stays
    // within reach while the dialog is open.
    dialog->setWindowModality(Qt::NonModal);
    QObject::connect(dialog, &QFileDialog::fileSelected, &m_window, [this](const QString& path) {
        if (m_windowOpen && !path.isEmpty()) SaveTo(path);
    });
    m_dialog = dialog;
    dialog->show();
}

bool RecordExport::SaveTo(const QString& path) {
    QString reason;
    if (WriteRecordCsv(m_record, path, &reason)) return true;
    // Not modal either: a run going on meanwhile is not held up by it, nor kept from being
    // stopped.
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("导出兑换记录"),
        QStringLiteral("无法写入文件 %1：\n%2").arg(QDir::toNativeSeparators(path), reason),
        QMessageBox::Ok, &m_window);
    box->setObjectName(QStringLiteral("exportFailedBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return false;
}

}  // namespace luckycode
