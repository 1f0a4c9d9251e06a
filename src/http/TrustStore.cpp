// Trusted certificates, read once per bundle and shared by every TLS connection.
#include "http/TrustStore.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace luckycode {
namespace {

// libcurl's own default bundle, as it was configured when built.
std::string DefaultBundle() {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    char* path = nullptr;
    if (easy && curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path)
        return path;
    return "/etc/ssl/certs/ca-certificates.crt";
}

}  // namespace

TrustStore::~TrustStore() {
    for (const auto& [path, store] : m_stores) X509_STORE_free(static_cast<X509_STORE*>(store));
}

void* TrustStore::StoreFor(const std::string& path) {
    std::lock_guard lock(m_mutex);
    const auto found = m_stores.find(path);
    if (found != m_stores.end()) return found->second;
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    X509_STORE_load_file(store, (path.empty() ? DefaultBundle() : path).c_str());
    ++m_loads;
    m_stores.emplace(path, store);
    return store;
}

int TrustStore::Loads() const {
    std::lock_guard lock(m_mutex);
    return m_loads;
}

}  // namespace luckycode
