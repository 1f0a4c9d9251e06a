// The notice line for a page whose certificate the embedded browser refused.
#include "app/PageCertificateNotice.h"

#include "http/HttpFailure.h"
#include "text/CodePages.h"

namespace luckycode {

QString CertificateErrorWords(QWebEngineCertificateError::Type type) {
    // The reasons the tool's own requests know too are worded as theirs are.
    HttpFetchReport report;
    switch (type) {
        // Chromium reports a self-signed certificate as one of an unknown authority.
        case QWebEngineCertificateError::CertificateAuthorityInvalid:
            report.failure = HttpFailure::CertificateUntrusted;
            break;
        case QWebEngineCertificateError::CertificateDateInvalid:
            report.failure = HttpFailure::CertificateExpired;
            break;
        case QWebEngineCertificateError::CertificateCommonNameInvalid:
            report.failure = HttpFailure::CertificateWrongHost;
            break;
        case QWebEngineCertificateError::CertificateRevoked:
            return QStringLiteral("证书已被吊销");
        default:
            return QStringLiteral("证书无效");
    }
    return GbkToQString(FailureWords(report));
}

Text PageCertificateNotice(const QString& host, QWebEngineCertificateError::Type type) {
    // Without this line the user sees only the browser's English error page.
    return Gbk(QStringLiteral("页面证书错误：%1（%2）\r\n").arg(host, CertificateErrorWords(type)));
}

}  // namespace luckycode
