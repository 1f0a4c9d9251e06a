// The process's HTTP stack: libcurl's global state, the cookie store and the workers.
#include "http/HttpStack.h"

#include <curl/curl.h>

#include "http/CookieStore.h"
#include "http/CurlHandles.h"
#include "http/HttpsHosts.h"
#include "http/TrustStore.h"
#include "http/WorkerRegistry.h"

namespace luckycode {

HttpStack::HttpStack() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_cookies = std::make_unique<CookieStore>();
    m_httpsHosts = std::make_unique<HttpsHosts>();
    m_curlShare = std::make_unique<CurlShare>();
    m_trustStore = std::make_unique<TrustStore>(TrustSources::FromEnvironment());
    m_workers = std::make_unique<WorkerRegistry>(
        HttpWorkerShared{*m_cookies, *m_httpsHosts, *m_curlShare, *m_trustStore});
}

HttpStack::~HttpStack() {
    // Workers use the cookie store, the share and libcurl: stop them before any goes.
    m_workers->CancelAndJoinAll();
    m_workers.reset();
    m_curlShare.reset();
    m_trustStore.reset();
    m_cookies.reset();
    curl_global_cleanup();
}

CookieStore& HttpStack::Cookies() {
    return *m_cookies;
}
const CookieStore& HttpStack::Cookies() const {
    return *m_cookies;
}
WorkerRegistry& HttpStack::Workers() {
    return *m_workers;
}
int HttpStack::LiveWorkers() const {
    return m_workers->Live();
}

void HttpStack::SetCaBundle(const std::string& path) {
    m_caBundle = path;
}
TrustStore& HttpStack::Trust() {
    return *m_trustStore;
}
HttpsHosts& HttpStack::KnownHttpsHosts() {
    return *m_httpsHosts;
}

}  // namespace luckycode
