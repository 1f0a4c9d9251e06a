// The HTTP stack of the process: libcurl, the cookie store and the live request workers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace luckycode {

class CookieStore;
class CurlShare;
class HttpsHosts;
class TrustStore;
class WorkerRegistry;

// One per process, created before the first request and destroyed after the last wait has
// returned. Destruction cancels and joins every live worker before libcurl is cleaned up.
class HttpStack {
public:
    HttpStack();
    ~HttpStack();
    HttpStack(const HttpStack&) = delete;
    HttpStack& operator=(const HttpStack&) = delete;

    CookieStore& Cookies();
    const CookieStore& Cookies() const;
    WorkerRegistry& Workers();

    // How many workers are still running (abandoned ones included).
    int LiveWorkers() const;

    // The hosts known to speak https, for the life of the stack.
    HttpsHosts& KnownHttpsHosts();

    // Test hook, read by each request when it starts: a CA file that TLS verification uses
    // instead of libcurl's default bundle (SSL_CERT_FILE and SSL_CERT_DIR still add theirs).
    // Verification itself stays on whichever file is named.
    void SetCaBundle(const std::string& path);
    const std::string& CaBundle() const { return m_caBundle; }
    // The certificates read for TLS verification, each bundle once: the system's and those
    // SSL_CERT_FILE and SSL_CERT_DIR add.
    TrustStore& Trust();

    // The time limit of a request that gives none: 60 seconds. Tests of the limit shorten it
    // so that they need not wait a minute for every hang.
    void SetDefaultTimeLimit(std::chrono::milliseconds limit) { m_defaultTimeLimit = limit; }
    std::chrono::milliseconds DefaultTimeLimit() const { return m_defaultTimeLimit; }

private:
    std::unique_ptr<CookieStore> m_cookies;
    std::unique_ptr<HttpsHosts> m_httpsHosts;
    std::unique_ptr<CurlShare> m_curlShare;
    std::unique_ptr<TrustStore> m_trustStore;
    std::unique_ptr<WorkerRegistry> m_workers;
    std::string m_caBundle;
    std::chrono::milliseconds m_defaultTimeLimit{60000};
};

}  // namespace luckycode
