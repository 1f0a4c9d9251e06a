// The HTTP stack of the process: libcurl, the cookie store and the live request workers.
#pragma once

#include <memory>

namespace luckycode {

class CookieStore;
class WorkerRegistry;

// One per process, created before the first request and destroyed after the last wait has
// returned. Destruction cancels and joins every live worker before libcurl is cleaned up.
class HttpStack {
public:
    HttpStack();
    ~HttpStack();
    HttpStack(const HttpStack&) = delete;
    HttpStack& operator=(const HttpStack&) = delete;

    CookieStore& cookies();
    const CookieStore& cookies() const;
    WorkerRegistry& workers();

    // How many workers are still running (abandoned ones included).
    int liveWorkers() const;

private:
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<WorkerRegistry> m_workers;
};

}  // namespace luckycode
