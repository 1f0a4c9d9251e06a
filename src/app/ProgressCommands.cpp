// The two commands of the progress file.
#include "app/ProgressCommands.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>

#include "app/FileDialogs.h"
#include "core/WaitWithEvents.h"
#include "core/WindowControls.h"
#include "record/ProgressLog.h"
#include "record/ProgressResume.h"
#include "record/RecordTable.h"
#include "record/RunRecord.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

Text Line(const QString& text) {
    return Gbk(text) + "\r\n";
}

// A progress file is a CSV file: its dialogs show what the CSV export's shows.
QString CsvFilter() {
    return QString::fromUtf8(RecordFormatOf("csv")->filter);
}

// Rows put into the record between two turns of the window's events.
constexpr size_t kRowsAStep = 20000;

}  // namespace

ProgressCommands::ProgressCommands(QWidget& window, RunRecord& record, ProgressLog& log,
                                   WindowControls& controls, std::function<bool()> runGoingOn,
                                   std::function<void()> recordChanged)
    : m_window(window),
      m_record(record),
      m_log(log),
      m_controls(controls),
      m_runGoingOn(std::move(runGoingOn)),
      m_recordChanged(std::move(recordChanged)) {}

void ProgressCommands::OpenSaveDialog() {
    OpenFileDialog(m_window, m_saveDialog, "saveProgressDialog", QStringLiteral("保存进度到文件"),
                   ProgressFileName(QDate::currentDate()), CsvFilter(), QFileDialog::AcceptSave,
                   [this](const QString& path) {
                       if (m_controls.IsOpen()) SaveTo(path);
                   });
    // The file is appended to, never replaced: an existing progress file goes on, and the
    // dialog's button says so for a file that holds rows.
    if (!m_saveDialog) return;
    m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    QFileDialog* dialog = m_saveDialog;
    const auto labelFor = [dialog](const QString& path) {
        const QFileInfo chosen(path);
        dialog->setLabelText(QFileDialog::Accept, chosen.isFile() && chosen.size() > 0
                                                      ? QStringLiteral("接着写入")
                                                      : QStringLiteral("保存"));
    };
    QObject::connect(dialog, &QFileDialog::currentChanged, dialog, labelFor);
    labelFor(dialog->selectedFiles().value(0));
}

void ProgressCommands::OpenResumeDialog() {
    OpenFileDialog(m_window, m_resumeDialog, "resumeProgressDialog",
                   QStringLiteral("从进度文件继续"), QString(), CsvFilter(),
                   QFileDialog::AcceptOpen, [this](const QString& path) {
                       if (m_controls.IsOpen()) ResumeFrom(path);
                   });
}

bool ProgressCommands::SaveTo(const QString& path) {
    if (m_resuming) {
        Refuse(QStringLiteral("正在从进度文件继续：请等它完成。"));
        return false;
    }
    QString reason;
    StartedLog started;
    if (!m_log.Start(path, &reason, &started)) {
        Refuse(QStringLiteral("无法把进度保存到 %1：\n%2")
                   .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    QString line = QStringLiteral("进度保存到 %1：每个兑换请求发出前和每个结果到来时都写入这个文件")
                       .arg(QDir::toNativeSeparators(path));
    if (started.alreadyInUse)
        line = QStringLiteral("进度已经在保存到 %1").arg(QDir::toNativeSeparators(path));
    else if (!started.contents.rows.empty())
        line +=
            QStringLiteral("（文件里原有 %1 行，接在后面写入）").arg(started.contents.rows.size());
    m_controls.AppendNotice(Line(line));
    return true;
}

bool ProgressCommands::ResumeFrom(const QString& path) {
    if (m_runGoingOn()) {
        Refuse(QStringLiteral("兑换进行中：先停止兑换，再从进度文件继续。"));
        return false;
    }
    if (m_resuming) {
        Refuse(QStringLiteral("正在从进度文件继续：请等它完成。"));
        return false;
    }
    // A long file is read beside the window and put in by steps: nothing else starts meanwhile.
    m_resuming = true;
    const bool resumed = Resume(path);
    m_resuming = false;
    return resumed;
}

bool ProgressCommands::Resume(const QString& path) {
    QString reason;
    // A resume needs a file with rows: appending would make a missing or empty one anew.
    if (ProgressFileContents none; !QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        if (!ReadProgressFile(path, &none, &reason)) {
            Refuse(
                QStringLiteral("无法从 %1 继续：\n%2").arg(QDir::toNativeSeparators(path), reason));
            return false;
        }
    }
    // Opened, and read once, before the record changes: a file that cannot be appended to
    // changes nothing.
    StartedLog started;
    if (!m_log.Start(path, &reason, &started)) {
        Refuse(QStringLiteral("无法从 %1 继续：\n%2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    if (started.alreadyInUse) {
        m_controls.AppendNotice(
            Line(QStringLiteral("进度正保存在 %1：它的内容都已在兑换记录里，没有要补上的")
                     .arg(QDir::toNativeSeparators(path))));
        return true;
    }
    const ProgressFileContents& contents = started.contents;
    ProgressReplay replay(contents, m_record);
    while (!replay.Step(kRowsAStep)) QCoreApplication::processEvents();
    const ResumedProgress resumed = replay.Finish();
    // A long file's rows take a while to let go of too.
    RunAsideWithEvents([rows = std::move(started.contents.rows)]() mutable { rows.clear(); });
    // The doubt found here is the window's memory from now on: the file keeps it too, so that
    // it outlives the next crash even once the code has an answer.
    for (const QString& code : resumed.unanswered)
        m_log.MaybeArrived(code, EarlierRequest::Unanswered);
    m_controls.SetCodeListText(Gbk(m_record.UnredeemedCodes().join(QStringLiteral("\r\n"))));
    if (contents.lastRowCutOff)
        m_controls.AppendNotice(
            Line(QStringLiteral("进度文件的最后一行没有写完（工具退出时正在写），已忽略")));
    m_controls.AppendNotice(
        Line(QStringLiteral("从进度文件继续：已完成 %1 个码，还剩 %2 个，已放入“幸运码”；"
                            "进度继续保存到 %3")
                 .arg(resumed.done)
                 .arg(resumed.left)
                 .arg(QDir::toNativeSeparators(path))));
    if (!resumed.unanswered.isEmpty())
        m_controls.AppendNotice(
            Line(QStringLiteral("其中 %1 个码的请求在工具退出时还没有应答：服务若回答已使用，"
                                "记为可能已兑换")
                     .arg(resumed.unanswered.size())));
    m_recordChanged();
    return true;
}

void ProgressCommands::Refuse(const QString& text) {
    ShowFailureBox(m_window, "progressFailedBox", QStringLiteral("进度文件"), text);
}

}  // namespace luckycode
