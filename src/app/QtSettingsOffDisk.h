// Keeps Qt's own user settings (its file dialog's history and last folder) off the disk.
#pragma once

namespace luckycode {

// Points the user-scope settings file that Qt's widgets keep for themselves (QtProject.conf,
// written by every QFileDialog as it is destroyed, even when cancelled) at a place where no
// file can be made, so nothing is written and nothing is read back. Process-wide; the tool
// keeps no settings of its own. Call before the dialog is created; calling again is harmless.
void KeepQtSettingsOffDisk();

}  // namespace luckycode
