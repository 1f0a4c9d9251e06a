// Owners of libcurl's handles, for the sources of the HTTP layer alone: no other layer sees libcurl.
#pragma once

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

namespace luckycode {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// A worker thread's multi handle. Its connection cache keeps each host's connection open between
// the thread's requests; libcurl does not support sharing one connection cache between threads.
class CurlMulti {
public:
    CurlMulti() : m_multi(curl_multi_init()) {}
    ~CurlMulti() {
        if (m_multi) curl_multi_cleanup(m_multi);
    }
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    CURLM* Handle() const { return m_multi; }

private:
    CURLM* m_multi;
};

// What every worker thread's requests share through libcurl: TLS sessions, so that a new
// connection resumes the session instead of a full handshake, and DNS answers. One mutex per kind
// of data, as libcurl asks of a share used from several threads. Outlives every easy handle that
// uses it.
class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* Handle() const { return m_share; }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
    static void Unlock(CURL*, curl_lock_data data, void* user);

    CURLSH* m_share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

}  // namespace luckycode
