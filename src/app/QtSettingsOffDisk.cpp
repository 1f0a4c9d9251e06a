// Keeps Qt's own user settings (its file dialog's history and last folder) off the disk.
#include "app/QtSettingsOffDisk.h"

#include <QSettings>

namespace luckycode {

void KeepQtSettingsOffDisk() {
#ifdef Q_OS_UNIX
    // A path below a character device: no folder can be made there, not even by root, so the
    // settings file fails to open and stays unwritten. Elsewhere (the registry, property
    // lists) the native format has no path to point.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
#endif
}

}  // namespace luckycode
