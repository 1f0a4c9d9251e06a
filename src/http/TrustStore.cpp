// Trusted certificates, read once per set of sources and shared by every TLS connection.
#include "http/TrustStore.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

// Whether OpenSSL reads at least one certificate from the file at `path`, as it reads a bundle
// (PEM; a DER file or anything else gives none).
bool HoldsCertificate(const std::string& path) {
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  &X509_STORE_free);
    bool found = false;
    if (store && X509_STORE_load_file(store.get(), path.c_str()) == 1) {
        const STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
        for (int i = 0; i < sk_X509_OBJECT_num(objects) && !found; ++i)
            found = X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509;
    }
    // What failed to load stays on this thread's error queue otherwise.
    ERR_clear_error();
    return found;
}

// Whether the folder at `path` holds a certificate that OpenSSL's lookup by folder can find: a
// PEM file under a name as c_rehash gives it, the subject's hash and a number ("1a2b3c4d.0").
bool HoldsHashedCertificate(const std::string& path) {
    static const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const QDir dir(QString::fromStdString(path));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Readable)) {
        if (hashedName.match(name).hasMatch() && HoldsCertificate(dir.filePath(name).toStdString()))
            return true;
    }
    return false;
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
    // The user's file is read like the store reads it, unless it is the system's bundle, which
    // the store does not read twice (and whose hundred certificates would slow the start).
    const std::string& file = m_sources.userFile;
    if (!file.empty() &&
        (!IsReadableFile(file) || (!SamePlace(file, system) && !HoldsCertificate(file))))
        unreadable.push_back(file + " (SSL_CERT_FILE)");
    for (const std::string& dir : m_sources.userDirs)
        if (!IsReadableDir(dir) || !HoldsHashedCertificate(dir))
            unreadable.push_back(dir + " (SSL_CERT_DIR)");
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
