// The typed reason of a failed request and its words.
#include "http/HttpFailure.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

#include "text/CodePages.h"

namespace luckycode {
namespace {

// Maps the numbers libcurl leaves after a transfer to one HttpFailure, and later that reason to
// words for the user. RunHop calls FailureOfTransfer once a transfer has ended, and a failed peer
// verification is narrowed down here by OpenSSL's result. FailureWords works from the finished
// report alone, including the status and time limit that other code filled in. HttpStatus and
// RedirectRefused are not produced here: Perform sets them, since libcurl sees those transfers as
// successful.
HttpFailure CertificateFailure(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return HttpFailure::CertificateExpired;
        // libcurl checks the name itself after OpenSSL found the chain good; a wrong host then
        // comes with no verification error, or, as libcurl 7.88 leaves it, the unspecified one.
        case X509_V_OK:
        case X509_V_ERR_UNSPECIFIED:
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return HttpFailure::CertificateWrongHost;
        // Whatever else OpenSSL objects to, such as a self-signed certificate or a missing issuer,
        // counts as untrusted.
        default:
            return HttpFailure::CertificateUntrusted;
    }
}

}  // namespace

HttpFailure FailureOfTransfer(int curlCode, long osErrno, long verifyResult) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OK:
            return HttpFailure::None;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpFailure::NotResolved;
        case CURLE_COULDNT_CONNECT:
            return osErrno == ECONNREFUSED ? HttpFailure::Refused : HttpFailure::ConnectFailed;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return HttpFailure::Reset;
        case CURLE_GOT_NOTHING:
            return HttpFailure::ClosedWithoutAnswer;
        case CURLE_PARTIAL_FILE:
            return HttpFailure::AnswerCutShort;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::AnswerTooLarge;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
            return CertificateFailure(verifyResult);
        case CURLE_SSL_CACERT_BADFILE:
            return HttpFailure::NoTrustedCertificates;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpFailure::TlsHandshake;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpFailure::TooManyRedirects;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpFailure::Cancelled;
        case CURLE_OUT_OF_MEMORY:
            return HttpFailure::OutOfMemory;
        default:
            return HttpFailure::Other;
    }
}

Text FailureWords(const HttpFetchReport& report) {
    switch (report.failure) {
        case HttpFailure::None:
            return {};
        case HttpFailure::HttpStatus:
            return "HTTP " + std::to_string(report.status);
        case HttpFailure::Refused:
            return Gbk("连接被拒绝");
        case HttpFailure::ConnectFailed:
            return Gbk("无法连接");
        case HttpFailure::NotResolved:
            return Gbk("无法解析主机名");
        case HttpFailure::Reset:
            return Gbk("连接被重置");
        case HttpFailure::ClosedWithoutAnswer:
            return Gbk("连接关闭，没有应答");
        case HttpFailure::AnswerCutShort:
            return Gbk("应答不完整");
        case HttpFailure::AnswerTooLarge:
            return Gbk("应答过大");
        case HttpFailure::TimedOut:
            if (report.timeLimitSeconds <= 0) return Gbk("超时");
            return Gbk("超时 ") + std::to_string(report.timeLimitSeconds) + Gbk(" 秒");
        case HttpFailure::CertificateUntrusted:
            return Gbk("证书不受信任");
        case HttpFailure::CertificateExpired:
            return Gbk("证书已过期或尚未生效");
        case HttpFailure::CertificateWrongHost:
            return Gbk("证书与主机名不符");
        case HttpFailure::NoTrustedCertificates:
            return Gbk("没有可信任的证书");
        case HttpFailure::TlsHandshake:
            return Gbk("TLS 握手失败");
        case HttpFailure::RedirectRefused:
            return Gbk("重定向被拒绝");
        case HttpFailure::TooManyRedirects:
            return Gbk("重定向次数过多");
        case HttpFailure::Cancelled:
            return Gbk("已取消");
        case HttpFailure::OutOfMemory:
            return Gbk("内存不足");
        case HttpFailure::Other:
            return Gbk("请求失败");
    }
    return Gbk("请求失败");
}

}  // namespace luckycode
