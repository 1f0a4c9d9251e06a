// What the progress file needs of the system beyond Qt: a lock on an open file, the identity of
// a file, and syncing a file and its folder to the disk.
#pragma once

#include <QString>
#include <cstdint>

namespace luckycode {

namespace FileLock {
// Takes an exclusive lock on the open file `handle`, without waiting; false when another open
// file (of this process or another) holds one. The lock goes with the file's closing.
bool Take(int handle);
}  // namespace FileLock

// Which file a path or a handle is: its device and its number there.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;  // false: there was no file to ask about

    static FileIdentity Of(int handle);
    static FileIdentity OfPath(const QString& path);
    bool operator==(const FileIdentity&) const = default;
};

// Syncs the open file `handle` to the disk; false with errno set when that failed.
bool SyncFile(int handle);
// Syncs the folder that holds `path`, so that a file created there keeps its name after a power
// cut; false with errno set when that failed.
bool SyncFolderOf(const QString& path);

}  // namespace luckycode
