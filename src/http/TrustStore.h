// The certificates TLS verification trusts, read from their file once for the whole process.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace luckycode {

// Reading a CA bundle costs tens of milliseconds (the system's holds over a hundred
// certificates), and libcurl would read it again for every new connection. The store reads each
// bundle once and hands the same certificates to every connection. Thread-safe.
class TrustStore {
public:
    TrustStore() = default;
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // The OpenSSL X509_STORE of the bundle at `path`, or of libcurl's default bundle when `path`
    // is empty. A bundle that cannot be read gives an empty store, which trusts nothing. Lives
    // as long as this object; connections take their own reference.
    void* StoreFor(const std::string& path);

    // How many times a bundle file was read.
    int Loads() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, void*> m_stores;
    int m_loads = 0;
};

}  // namespace luckycode
