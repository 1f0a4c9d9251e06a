// The notice line for a page whose certificate the embedded browser refused.
#include "app/PageCertificateNotice.h"

#include "text/CodePages.h"

namespace luckycode {

QString CertificateErrorWords(QWebEngineCertificateError::Type type) {
    switch (type) {
        // Chromium reports a self-signed certificate as one of an unknown authority.
        case QWebEngineCertificateError::CertificateAuthorityInvalid:
            return QStringLiteral("证书不受信任");
        case QWebEngineCertificateError::CertificateDateInvalid:
            return QStringLiteral("证书已过期或尚未生效");
        case QWebEngineCertificateError::CertificateCommonNameInvalid:
            return QStringLiteral("证书与主机名不符");
        case QWebEngineCertificateError::CertificateRevoked:
            return QStringLiteral("证书已被吊销");
        default:
            return QStringLiteral("证书无效");
    }
}

Text PageCertificateNotice(const QString& host, QWebEngineCertificateError::Type type) {
    // Without this line the user sees only the browser's English error page.
    return QStringToGbk(
        QStringLiteral("页面证书错误：%1（%2）\r\n").arg(host, CertificateErrorWords(type)));
}

}  // namespace luckycode
