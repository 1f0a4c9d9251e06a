// The commands of the notice box's menu and the options menu, each stated once.
#include "app/WindowCommands.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

#include "app/ProgressCommands.h"
#include "app/RecordExport.h"
#include "record/RecordTable.h"
#include "record/RunRecord.h"

namespace luckycode {

std::vector<WindowCommand> WindowCommands(const CommandTargets& targets) {
    // Each command holds what it acts on itself: the targets passed in are gone by then.
    const RunRecord* record = &targets.record;
    RecordExport* recordExport = &targets.recordExport;
    ProgressCommands* progress = &targets.progress;
    const auto anyEntry = [record] { return !record->Entries().empty(); };
    const auto exportAs = [recordExport](const char* suffix) {
        return [recordExport, format = RecordFormatOf(suffix)](bool) {
            recordExport->OpenSaveDialog(*format);
        };
    };
    return {
        {"copyRecordAction", "复制兑换记录", "",
         [recordExport](bool) { recordExport->CopyRecord(); }, anyEntry},
        {"exportRecordAction", "导出兑换记录…", "", exportAs("csv"), anyEntry},
        {"copyUnredeemedAction", "复制未兑换的码", "",
         [recordExport](bool) { recordExport->CopyUnredeemedCodes(); },
         [record] { return record->UnredeemedCount() > 0; }, 3},
        {"autoRetryAction", "自动重试",
         "操作频繁时等待后重试同一个码，登录失效时暂停等待重新登录，无应答时再试一次",
         [setAutoRetry = targets.setAutoRetry](bool on) { setAutoRetry(on); }, nullptr, 1, true},
        {"learnPaceAction", "自动调速",
         "从“兑换速度”开始，按服务的应答找出它允许的最快速度：操作频繁时放慢，一直顺利时加快"
         "（需打开“自动重试”）",
         [setLearnPace = targets.setLearnPace](bool on) { setLearnPace(on); }, targets.autoRetryOn,
         2, true},
        {"saveProgressAction", "保存进度到文件…",
         "每个兑换请求发出前和每个结果到来时写入文件，工具意外退出后可以接着兑换",
         [progress](bool) { progress->OpenSaveDialog(); }, nullptr, 4},
        {"resumeProgressAction", "从进度文件继续…", "",
         [progress](bool) { progress->OpenResumeDialog(); }, nullptr, 5},
        {"desktopNotificationsAction", "桌面通知",
         "窗口不在前台时，兑换结束、暂停等待操作、长时间等待或请求无应答时显示桌面通知",
         [setOn = targets.setDesktopNotifications](bool on) { setOn(on); }, nullptr, 6, true, true},
    };
}

QList<QAction*> CommandActions(QWidget& owner, const std::vector<WindowCommand>& commands) {
    QList<QAction*> actions;
    for (const WindowCommand& command : commands) {
        auto* action = new QAction(QString::fromUtf8(command.text), &owner);
        action->setObjectName(QString::fromLatin1(command.objectName));
        if (*command.toolTip) action->setToolTip(QString::fromUtf8(command.toolTip));
        action->setCheckable(command.checkable);
        // Before the handler is connected: the state at start is no choice of the user's.
        action->setChecked(command.checkable && command.checkedAtStart);
        QObject::connect(action, command.checkable ? &QAction::toggled : &QAction::triggered,
                         &owner, command.run);
        actions << action;
    }
    return actions;
}

QList<QAction*> OptionsMenuActions(const QList<QAction*>& actions,
                                   const std::vector<WindowCommand>& commands) {
    std::vector<std::pair<int, QAction*>> placed;
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].optionsPlace > 0)
            placed.emplace_back(commands[i].optionsPlace, actions[qsizetype(i)]);
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QAction*> options;
    for (const auto& [place, action] : placed) options << action;
    return options;
}

void UpdateEnabled(const QList<QAction*>& actions, const std::vector<WindowCommand>& commands) {
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].enabled) actions[qsizetype(i)]->setEnabled(commands[i].enabled());
}

}  // namespace luckycode
