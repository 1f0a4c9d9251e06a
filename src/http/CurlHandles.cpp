// The share handle of the workers and its locks.
#include "http/CurlHandles.h"

namespace luckycode {

// Lets several curl handles reuse each other's TLS sessions and DNS results, with libcurl calling
// Lock and Unlock around its use of the shared data.
CurlShare::CurlShare() : m_share(curl_share_init()) {
    if (!m_share) return;
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CurlShare::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CurlShare::Unlock);
    // Handed back to both callbacks as `user`, so this object must not move while the share
    // exists.
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

CurlShare::~CurlShare() {
    // libcurl refuses to free a share still attached to an easy handle, so those handles must go
    // first.
    if (m_share) curl_share_cleanup(m_share);
}

// The access kind is ignored: readers exclude each other too, but only within one kind of data.
void CurlShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* share = static_cast<CurlShare*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) share->m_locks[data].lock();
}

void CurlShare::Unlock(CURL*, curl_lock_data data, void* user) {
    auto* share = static_cast<CurlShare*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) share->m_locks[data].unlock();
}

}  // namespace luckycode
