// The reason of a failed transfer, decided from libcurl's code, and the words a user reads.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <QString>
#include <cerrno>

#include "http/HttpFailure.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

TEST(HttpFailure, LibcurlOutcomesToReasons) {
    using F = HttpFailure;
    const struct {
        const char* name;
        CURLcode code;
        long osErrno;
        long verifyResult;
        HttpFailure failure;
    } rows[] = {
        {"done", CURLE_OK, 0, 0, F::None},
        {"refused", CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, F::Refused},
        {"unreachable", CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, F::ConnectFailed},
        {"connect failed, errno unknown", CURLE_COULDNT_CONNECT, 0, 0, F::ConnectFailed},
        {"host not resolved", CURLE_COULDNT_RESOLVE_HOST, 0, 0, F::NotResolved},
        {"proxy not resolved", CURLE_COULDNT_RESOLVE_PROXY, 0, 0, F::NotResolved},
        {"reset while receiving", CURLE_RECV_ERROR, ECONNRESET, 0, F::Reset},
        {"broken while sending", CURLE_SEND_ERROR, EPIPE, 0, F::Reset},
        {"closed without an answer", CURLE_GOT_NOTHING, 0, 0, F::ClosedWithoutAnswer},
        {"answer cut short", CURLE_PARTIAL_FILE, 0, 0, F::AnswerCutShort},
        {"answer longer than the bound says it is", CURLE_FILESIZE_EXCEEDED, 0, 0,
         F::AnswerTooLarge},
        {"timed out", CURLE_OPERATION_TIMEDOUT, 0, 0, F::TimedOut},
        {"untrusted issuer", CURLE_PEER_FAILED_VERIFICATION, 0,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, F::CertificateUntrusted},
        {"self-signed", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
         F::CertificateUntrusted},
        {"expired", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_HAS_EXPIRED,
         F::CertificateExpired},
        {"not yet valid", CURLE_PEER_FAILED_VERIFICATION, 0, X509_V_ERR_CERT_NOT_YET_VALID,
         F::CertificateExpired},
        {"chain good, name wrong (libcurl's own check)", CURLE_PEER_FAILED_VERIFICATION, 0,
         X509_V_OK, F::CertificateWrongHost},
        {"name wrong, as libcurl 7.88 reports it", CURLE_PEER_FAILED_VERIFICATION, 0,
         X509_V_ERR_UNSPECIFIED, F::CertificateWrongHost},
        {"name mismatch found by OpenSSL", CURLE_PEER_FAILED_VERIFICATION, 0,
         X509_V_ERR_HOSTNAME_MISMATCH, F::CertificateWrongHost},
        {"no certificates to trust", CURLE_SSL_CACERT_BADFILE, 0, 0, F::NoTrustedCertificates},
        {"handshake", CURLE_SSL_CONNECT_ERROR, 0, 0, F::TlsHandshake},
        {"cipher", CURLE_SSL_CIPHER, 0, 0, F::TlsHandshake},
        {"too many redirects", CURLE_TOO_MANY_REDIRECTS, 0, 0, F::TooManyRedirects},
        {"cancelled by the progress callback", CURLE_ABORTED_BY_CALLBACK, 0, 0, F::Cancelled},
        {"out of memory", CURLE_OUT_OF_MEMORY, 0, 0, F::OutOfMemory},
        {"anything else", CURLE_BAD_CONTENT_ENCODING, 0, 0, F::Other},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FailureOfTransfer(row.code, row.osErrno, row.verifyResult), row.failure);
    }
}

TEST(HttpFailure, WordsForTheUser) {
    const auto report = [](HttpFailure failure, long status = 0, int limit = 60) {
        HttpFetchReport r;
        r.failure = failure;
        r.status = status;
        r.timeLimitSeconds = limit;
        r.detail = "libcurl's English is never shown";
        return r;
    };
    const struct {
        const char* name;
        HttpFetchReport report;
        QString words;
    } rows[] = {
        {"an answer has none", report(HttpFailure::None, 200), QString()},
        {"time limit", report(HttpFailure::TimedOut, 0, 60), QStringLiteral("超时 60 秒")},
        {"a time limit not known", report(HttpFailure::TimedOut, 0, 0), QStringLiteral("超时")},
        {"status", report(HttpFailure::HttpStatus, 502), QStringLiteral("HTTP 502")},
        {"refused", report(HttpFailure::Refused), QStringLiteral("连接被拒绝")},
        {"cannot connect", report(HttpFailure::ConnectFailed), QStringLiteral("无法连接")},
        {"closed", report(HttpFailure::ClosedWithoutAnswer), QStringLiteral("连接关闭，没有应答")},
        {"cut short", report(HttpFailure::AnswerCutShort), QStringLiteral("应答不完整")},
        {"too large", report(HttpFailure::AnswerTooLarge), QStringLiteral("应答过大")},
        {"untrusted", report(HttpFailure::CertificateUntrusted), QStringLiteral("证书不受信任")},
        {"expired", report(HttpFailure::CertificateExpired),
         QStringLiteral("证书已过期或尚未生效")},
        {"wrong host", report(HttpFailure::CertificateWrongHost),
         QStringLiteral("证书与主机名不符")},
        {"no trust store", report(HttpFailure::NoTrustedCertificates),
         QStringLiteral("没有可信任的证书")},
        {"redirect refused", report(HttpFailure::RedirectRefused), QStringLiteral("重定向被拒绝")},
        {"too many redirects", report(HttpFailure::TooManyRedirects),
         QStringLiteral("重定向次数过多")},
        {"out of memory", report(HttpFailure::OutOfMemory), QStringLiteral("内存不足")},
        {"other", report(HttpFailure::Other), QStringLiteral("请求失败")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GbkToQString(FailureWords(row.report)), row.words);
    }
}

}  // namespace
}  // namespace luckycode
