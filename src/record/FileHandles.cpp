// What the progress file needs of the system beyond Qt.
#include "record/FileHandles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace luckycode {

#ifdef Q_OS_WIN
// Windows locks an open file against others already; the rest has no equivalent to ask for.
bool FileLock::Take(int) {
    return true;
}

FileIdentity FileIdentity::Of(int) {
    return {0, 0, true};
}

FileIdentity FileIdentity::OfPath(const QString& path) {
    return {0, 0, QFileInfo::exists(path)};
}

bool SyncFile(int handle) {
    return _commit(handle) == 0;
}

bool SyncFolderOf(const QString&) {
    return true;
}
#else
bool FileLock::Take(int handle) {
    // flock's lock belongs to the open file, so a second open of the same file in this process
    // is refused as one in another process is.
    return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
}

FileIdentity FileIdentity::Of(int handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return {};
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), true};
}

FileIdentity FileIdentity::OfPath(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), true};
}

bool SyncFile(int handle) {
    return ::fsync(handle) == 0;
}

bool SyncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return false;
    const bool synced = ::fsync(handle) == 0;
    const int error = errno;
    ::close(handle);
    errno = error;
    return synced;
}
#endif

}  // namespace luckycode
