// The certificates TLS verification trusts, read from their files once for the whole process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace luckycode {

// Where trusted certificates come from: the system's bundle, and what the user adds by the
// OpenSSL convention.
struct TrustSources {
    std::string systemBundle;           // empty: libcurl's default bundle
    std::string userFile;               // SSL_CERT_FILE: a PEM bundle, added
    std::vector<std::string> userDirs;  // SSL_CERT_DIR (":"-separated): hashed folders, added

    // The system's bundle and the user's additions named by SSL_CERT_FILE and SSL_CERT_DIR.
    static TrustSources FromEnvironment();
};

// Reading a CA bundle costs tens of milliseconds (the system's holds over a hundred
// certificates), and libcurl would read it again for every new connection. The store reads the
// sources once and hands the same certificates to every connection. Thread-safe.
class TrustStore {
public:
    explicit TrustStore(TrustSources sources = {});
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // The OpenSSL X509_STORE of the sources, with `bundle` in place of the system's bundle when
    // it is not empty; null when no certificate at all could be read, so that a request fails as
    // trusting nothing rather than as a certificate that does not verify. Lives as long as this
    // object; connections take their own reference.
    void* StoreFor(const std::string& bundle);

    // Each source from which no certificate can be read: its path, and for the user's additions
    // the variable that named it ("/p/ca.pem (SSL_CERT_FILE)"). The system's bundle counts when
    // it is missing or cannot be read; the user's file also when it holds no certificate in PEM
    // (a DER file, anything else); a folder also when it holds none under a hashed name, the
    // only names OpenSSL looks up there (c_rehash makes them).
    std::vector<std::string> UnreadableSources() const;

    // How many times the sources were read.
    int Loads() const;

private:
    // The system's bundle: the one the sources name, else libcurl's default.
    std::string SystemBundle() const;

    TrustSources m_sources;
    mutable std::mutex m_mutex;
    std::map<std::string, void*> m_stores;
    int m_loads = 0;
};

}  // namespace luckycode
