// A disk that fills: a tmpfs of a few kilobytes where the tests may mount one (as root), else a
// limit on the size of this process's files, which fails a write the same way.
#pragma once

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "support/FileSizeLimit.h"

namespace luckycode::testing {

class SmallDisk {
public:
    // A folder on a tmpfs of `bytes` bytes (rounded up to whole pages), or, where none can be
    // mounted, a plain folder whose files may grow by no more than `bytes` past FillUp's call.
    explicit SmallDisk(int bytes) {
        if (!m_dir.isValid()) return;
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
    }
    ~SmallDisk() {
        m_limit.reset();
        if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool IsTmpfs() const { return m_mounted; }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // Leaves `room` bytes for `file` (which exists) to grow by: the tmpfs filled with another
    // file, or the size limit set. False when neither worked.
    bool FillUp(const QString& file, int room) {
        if (!m_mounted) {
            m_limit = std::make_unique<FileSizeLimit>(QFile(file).size() + room);
            return m_limit->Set();
        }
        // The progress file keeps the rest of its last page; everything else is taken.
        QFile filler(FilePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        return true;
    }
    // Space again: the filler goes, or the limit is lifted.
    void Free() {
        m_limit.reset();
        QFile::remove(FilePath(QStringLiteral("filler")));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    std::unique_ptr<FileSizeLimit> m_limit;
};

}  // namespace luckycode::testing
