// The two commands of the progress file: "保存进度到文件…" and "从进度文件继续…".
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace luckycode {

class ProgressLog;
class RunRecord;
class WindowControls;

// `window` parents the dialogs; it and everything else passed outlive this. `runGoingOn` tells
// whether a run is under way; `recordChanged` runs after a resume filled the record.
class ProgressCommands {
public:
    ProgressCommands(QWidget& window, RunRecord& record, ProgressLog& log, WindowControls& controls,
                     std::function<bool()> runGoingOn, std::function<void()> recordChanged);

    // Open the save dialog (objectName saveProgressDialog) or the open dialog (objectName
    // resumeProgressDialog) and return; the command runs when the user accepts a file.
    void OpenSaveDialog();
    void OpenResumeDialog();
    // A resume is under way: its file is read or its rows go into the record; nothing that
    // would change the record may start.
    bool Resuming() const { return m_resuming; }

private:
    // Appends the progress to `path` from now on, and says so in a notice line; a file that
    // cannot be written or is not a progress file gets a message box (progressFailedBox) and
    // nothing changes.
    bool SaveTo(const QString& path);
    // Puts the rows of the progress file at `path` into the record and the codes not done into
    // the code box, says in a line how many are done and how many left, and appends to the same
    // file from then on. Refused with a message box while a run is under way, and for a file
    // that cannot be read or is not a progress file; nothing changes then.
    bool ResumeFrom(const QString& path);
    bool Resume(const QString& path);
    void Refuse(const QString& text);

    QWidget& m_window;
    RunRecord& m_record;
    ProgressLog& m_log;
    WindowControls& m_controls;
    std::function<bool()> m_runGoingOn;
    std::function<void()> m_recordChanged;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QFileDialog> m_resumeDialog;
    bool m_resuming = false;
};

}  // namespace luckycode
