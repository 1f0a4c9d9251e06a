// The file dialogs and failure boxes of the window's file commands.
#include "app/FileDialogs.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include "app/QtSettingsOffDisk.h"

namespace luckycode {

void OpenFileDialog(QWidget& window, QPointer<QFileDialog>& slot, const char* objectName,
                    const QString& title, const QString& suggestedName, const QString& nameFilter,
                    QFileDialog::AcceptMode mode, std::function<void(const QString&)> chosen) {
    if (slot) {
        slot->raise();
        slot->activateWindow();
        return;
    }
    // Qt's dialog keeps its history and last folder in a settings file of its own; the tool
    // writes nothing the user did not ask for.
    KeepQtSettingsOffDisk();
    // Without a documents folder the dialog would open on the working folder, wherever the
    // tool was started from: the home folder is where a user looks.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    auto* dialog =
        new QFileDialog(&window, title, QDir(folder).filePath(suggestedName), nameFilter);
    dialog->setObjectName(QString::fromLatin1(objectName));
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: no loop of its own that a run's wait would sit under.
    dialog->setWindowModality(Qt::NonModal);
    QObject::connect(dialog, &QFileDialog::fileSelected, &window,
                     [chosen = std::move(chosen)](const QString& path) {
                         if (!path.isEmpty()) chosen(path);
                     });
    slot = dialog;
    dialog->show();
}

void ShowFailureBox(QWidget& window, const char* objectName, const QString& title,
                    const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, &window);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

}  // namespace luckycode
