// The run record out of the window: on the clipboard, or in a file the user picks.
#pragma once

#include <QPointer>
#include <QString>

class QFileDialog;
class QWidget;

namespace luckycode {

class RunRecord;
struct RecordFormat;

// The notice box's record entries. `window` parents the dialogs; it, `record` and
// `windowOpen` (the window's own flag) outlive this. Nothing is written unless the user asks.
class RecordExport {
public:
    RecordExport(QWidget& window, const RunRecord& record, const bool& windowOpen);

    // The record as tab-separated rows on the clipboard.
    void CopyRecord() const;
    // The codes whose latest outcome leaves them unredeemed, one per line, on the clipboard.
    void CopyUnredeemedCodes() const;
    // Opens the save dialog (objectName exportDialog, not modal; an open one is raised) for a
    // file in `format` and returns; the file is written when the user accepts it, if the window
    // is still open. When that fails, a message box (objectName exportFailedBox) names the file
    // and the reason, and nothing else changes.
    void OpenSaveDialog(const RecordFormat& format);

private:
    bool SaveTo(const QString& path, const RecordFormat& format);

    QWidget& m_window;
    const RunRecord& m_record;
    const bool& m_windowOpen;
    QPointer<QFileDialog> m_dialog;
};

}  // namespace luckycode
