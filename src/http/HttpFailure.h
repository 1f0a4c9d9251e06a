// What became of one request: the typed reason of a failure, decided where libcurl's code is
// known, and its words for the window.
#pragma once

#include <cstddef>
#include <string>

#include "text/Text.h"

namespace luckycode {

// The largest body a request reads: no answer of the service comes near it, and a body that
// never ends must not take the machine's memory with it.
inline constexpr size_t kMaxAnswerBytes = 64 * 1024 * 1024;

// Why a request brought no usable answer. The body alone cannot tell: a failure and an empty
// answer both give an empty body.
enum class HttpFailure {
    None,                   // an answer arrived with a status below 400
    HttpStatus,             // an answer arrived with status 400 or above (its body is returned)
    Refused,                // the host refused the connection
    ConnectFailed,          // no connection for another reason (unreachable, connect time-out)
    NotResolved,            // the host name (or the proxy's) could not be resolved
    Reset,                  // the connection broke while the request or the answer travelled
    ClosedWithoutAnswer,    // the connection closed before a byte of the answer arrived
    AnswerCutShort,         // the connection closed in the middle of the answer
    AnswerTooLarge,         // the answer's body went past kMaxAnswerBytes; the rest was not read
    TimedOut,               // the time limit passed first
    CertificateUntrusted,   // the certificate chain leads to no trusted authority
    CertificateExpired,     // the certificate has expired or is not valid yet
    CertificateWrongHost,   // the certificate was issued for another host
    NoTrustedCertificates,  // no certificate to trust could be read
    TlsHandshake,           // the TLS handshake failed for another reason
    RedirectRefused,   // a redirect to plain http from https, or to a scheme other than http(s)
    TooManyRedirects,  // more redirects than a request follows
    Cancelled,         // the wait ended before the answer: the application is quitting
    OutOfMemory,       // memory ran out while building or running the request
    Other,             // anything else; `detail` keeps libcurl's text for the log
};

// What became of one request, for callers that want to say why it failed.
struct HttpFetchReport {
    HttpFailure failure = HttpFailure::None;
    long status = 0;           // status of the final answer; 0 when none arrived
    int timeLimitSeconds = 0;  // the limit that applied, rounded up to whole seconds
    // libcurl's re-sent the request on a new connection after a kept one died without an
    // answer: the service may have received (and acted on) it twice.
    bool mayHaveBeenSentTwice = false;
    std::string detail;  // libcurl's own words for a failure (English, for a log); may be empty
};

// The failure of a transfer that libcurl ended with `curlCode` (a CURLcode). `osErrno` is its
// CURLINFO_OS_ERRNO and `verifyResult` its CURLINFO_SSL_VERIFYRESULT (an X509_V_* value), both
// 0 when not known.
HttpFailure FailureOfTransfer(int curlCode, long osErrno, long verifyResult);

// The words a user reads for `report`, GBK: "超时 60 秒" ("超时" when no limit is known),
// "连接被拒绝", "证书不受信任", "HTTP 500" and so on; empty when an answer arrived with a status
// below 400.
Text FailureWords(const HttpFetchReport& report);

}  // namespace luckycode
