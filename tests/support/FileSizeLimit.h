// A file may grow no further while one of these lives: the next write past the limit fails with
// EFBIG, as a write to a full disk fails with ENOSPC. Linux and other POSIX systems.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace luckycode::testing {

class FileSizeLimit {
public:
    // Files of this process may hold at most `bytes` bytes; SIGXFSZ is ignored, so that the
    // write fails instead of the process ending.
    explicit FileSizeLimit(int64_t bytes) {
        m_set = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = rlim_t(bytes);
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return m_set; }
    void Lift() {
        if (m_lifted) return;
        m_lifted = true;
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_before{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
    bool m_lifted = false;
};

}  // namespace luckycode::testing
