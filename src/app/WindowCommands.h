// The commands of the notice box's menu and the options menu, each stated once: its object name,
// its words, what it does and when it can be chosen. Both menus are built from this table.
#pragma once

#include <QList>
#include <functional>
#include <vector>

class QAction;
class QWidget;

namespace luckycode {

class ProgressCommands;
class RecordExport;
class RunRecord;

struct WindowCommand {
    const char* objectName;
    const char* text;     // UTF-8
    const char* toolTip;  // UTF-8; empty for none
    // Runs when the command is chosen; a checkable one with its new state.
    std::function<void(bool checked)> run;
    // Whether it can be chosen now; null: always.
    std::function<bool()> enabled;
    int optionsPlace = 0;  // its place in the options menu, from 1; 0: only in the notice box's
    bool checkable = false;
    bool checkedAtStart = false;  // a checkable one's state when the window opens
};

// What the commands act on; everything outlives them.
struct CommandTargets {
    const RunRecord& record;
    RecordExport& recordExport;
    ProgressCommands& progress;
    std::function<void(bool on)> setAutoRetry;
    std::function<void(bool on)> setLearnPace;
    std::function<bool()> autoRetryOn;
    std::function<void(bool on)> setDesktopNotifications;
};

// The window's commands in the order of the notice box's menu.
std::vector<WindowCommand> WindowCommands(const CommandTargets& targets);

// An action of `owner`'s for each command, in the table's order, each running its command.
QList<QAction*> CommandActions(QWidget& owner, const std::vector<WindowCommand>& commands);
// The actions that the options menu shows, in its order.
QList<QAction*> OptionsMenuActions(const QList<QAction*>& actions,
                                   const std::vector<WindowCommand>& commands);
// Enables each action as its command says.
void UpdateEnabled(const QList<QAction*>& actions, const std::vector<WindowCommand>& commands);

}  // namespace luckycode
