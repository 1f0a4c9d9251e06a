// The file dialogs and failure boxes of the window's file commands: none modal, so that a run
// goes on while they are open and "停止兑换" stays within reach.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace luckycode {

// Opens Qt's own file dialog on `suggestedName` in the documents folder (the home folder where
// there is none), showing the files `nameFilter` names, and returns; `chosen` runs with the path
// the user accepts. An open dialog in `slot` is raised instead. Qt's dialog writes no settings file
// of its own.
void OpenFileDialog(QWidget& window, QPointer<QFileDialog>& slot, const char* objectName,
                    const QString& title, const QString& suggestedName, const QString& nameFilter,
                    QFileDialog::AcceptMode mode, std::function<void(const QString&)> chosen);

// A warning box that goes when the user closes it.
void ShowFailureBox(QWidget& window, const char* objectName, const QString& title,
                    const QString& text);

}  // namespace luckycode
