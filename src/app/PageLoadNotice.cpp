// The notice line for a page the embedded browser could not load.
#include "app/PageLoadNotice.h"

#include <QString>

#include "http/HttpFailure.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// Chromium's net errors (net/base/net_error_list.h) that the tool's requests have words for.
enum ChromiumNetError {
    kAborted = -3,
    kTimedOut = -7,
    kConnectionClosed = -100,
    kConnectionReset = -101,
    kConnectionRefused = -102,
    kConnectionAborted = -103,
    kConnectionFailed = -104,
    kNameNotResolved = -105,
    kInternetDisconnected = -106,
    kSslProtocolError = -107,
    kAddressInvalid = -108,
    kAddressUnreachable = -109,
    kSslVersionOrCipherMismatch = -113,
    kConnectionTimedOut = -118,
    kNameResolutionFailed = -137,
    kTooManyRedirects = -310,
    kUnsafeRedirect = -311,
    kEmptyResponse = -324,
    kContentLengthMismatch = -354,
    kIncompleteChunkedEncoding = -355,
};

HttpFailure FailureOfNetError(int code) {
    switch (code) {
        case kConnectionRefused:
            return HttpFailure::Refused;
        case kNameNotResolved:
        case kNameResolutionFailed:
            return HttpFailure::NotResolved;
        case kConnectionReset:
        case kConnectionAborted:
            return HttpFailure::Reset;
        case kConnectionFailed:
        case kInternetDisconnected:
        case kAddressInvalid:
        case kAddressUnreachable:
        // No connection within Chromium's time: "无法连接" rather than a limit it does not tell.
        case kConnectionTimedOut:
            return HttpFailure::ConnectFailed;
        case kTimedOut:
            return HttpFailure::TimedOut;
        case kConnectionClosed:
        case kEmptyResponse:
            return HttpFailure::ClosedWithoutAnswer;
        case kContentLengthMismatch:
        case kIncompleteChunkedEncoding:
            return HttpFailure::AnswerCutShort;
        case kSslProtocolError:
        case kSslVersionOrCipherMismatch:
            return HttpFailure::TlsHandshake;
        case kTooManyRedirects:
            return HttpFailure::TooManyRedirects;
        case kUnsafeRedirect:
            return HttpFailure::RedirectRefused;
        default:
            return HttpFailure::Other;
    }
}

}  // namespace

Text PageLoadFailureWords(QWebEngineLoadingInfo::LoadStatus status,
                          QWebEngineLoadingInfo::ErrorDomain domain, int code) {
    if (status != QWebEngineLoadingInfo::LoadFailedStatus) return Text();
    if (domain == QWebEngineLoadingInfo::CertificateErrorDomain || code == kAborted) return Text();
    HttpFetchReport report;
    if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        report.failure = HttpFailure::HttpStatus;
        report.status = code;
    } else {
        report.failure = FailureOfNetError(code);
    }
    return FailureWords(report);
}

Text PageNotLoadedNotice(const QWebEngineLoadingInfo& info) {
    const Text words = PageLoadFailureWords(info.status(), info.errorDomain(), info.errorCode());
    if (words.empty()) return Text();
    // Without this line the user sees only Chromium's error page, and nothing says that the
    // page can be loaded again from the keyboard.
    return Gbk(QStringLiteral("活动页面打不开：%1（%2）。服务可用后按 F5 或 Ctrl+R 重新载入。\r\n")
                   .arg(GbkToQString(words), info.url().authority()));
}

}  // namespace luckycode
