// Trusted certificates, read once per set of sources and shared by every TLS connection.
#include "http/TrustStore.h"

#include <curl/curl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdlib>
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

bool IsReadableFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.isFile() && info.isReadable();
}

bool IsReadableDir(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// Whether two paths name the same file or folder, links followed.
bool SamePlace(const std::string& a, const std::string& b) {
    const QString first = QFileInfo(QString::fromStdString(a)).canonicalFilePath();
    return !first.isEmpty() && first == QFileInfo(QString::fromStdString(b)).canonicalFilePath();
}

}  // namespace

TrustSources TrustSources::FromEnvironment() {
    TrustSources sources;
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) sources.userFile = file;
    if (const char* dirs = std::getenv("SSL_CERT_DIR"); dirs && *dirs) {
        for (const QString& dir :
             QString::fromLocal8Bit(dirs).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            sources.userDirs.push_back(dir.toStdString());
    }
    return sources;
}

TrustStore::TrustStore(TrustSources sources) : m_sources(std::move(sources)) {}

TrustStore::~TrustStore() {
    for (const auto& [bundle, store] : m_stores) X509_STORE_free(static_cast<X509_STORE*>(store));
}

void* TrustStore::StoreFor(const std::string& bundle) {
    std::lock_guard lock(m_mutex);
    const auto found = m_stores.find(bundle);
    if (found != m_stores.end()) return found->second;
    ++m_loads;
    X509_STORE* store = X509_STORE_new();
    if (store) {
        const std::string system = bundle.empty() ? SystemBundle() : bundle;
        X509_STORE_load_file(store, system.c_str());
        // Many systems set SSL_CERT_FILE and SSL_CERT_DIR to the system's own store: read the
        // bundle once, and leave out the system's folder, whose lookups on disk for every
        // verification would only find what the bundle already holds.
        if (!m_sources.userFile.empty() && !SamePlace(m_sources.userFile, system))
            X509_STORE_load_file(store, m_sources.userFile.c_str());
        bool lookupByFolder = false;
        for (const std::string& dir : m_sources.userDirs) {
            if (SamePlace(dir, X509_get_default_cert_dir()) || !IsReadableDir(dir)) continue;
            if (X509_STORE_load_path(store, dir.c_str()) == 1) lookupByFolder = true;
        }
        // A folder is looked up at verification time, so it counts even while nothing was read.
        if (!lookupByFolder && sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) == 0) {
            X509_STORE_free(store);
            store = nullptr;
        }
    }
    m_stores.emplace(bundle, store);
    return store;
}

std::vector<std::string> TrustStore::UnreadableSources() const {
    std::vector<std::string> unreadable;
    const std::string system = SystemBundle();
    if (!IsReadableFile(system)) unreadable.push_back(system);
    if (!m_sources.userFile.empty() && !IsReadableFile(m_sources.userFile))
        unreadable.push_back(m_sources.userFile + " (SSL_CERT_FILE)");
    for (const std::string& dir : m_sources.userDirs)
        if (!IsReadableDir(dir)) unreadable.push_back(dir + " (SSL_CERT_DIR)");
    return unreadable;
}

std::string TrustStore::SystemBundle() const {
    return m_sources.systemBundle.empty() ? DefaultBundle() : m_sources.systemBundle;
}

int TrustStore::Loads() const {
    std::lock_guard lock(m_mutex);
    return m_loads;
}

}  // namespace luckycode
