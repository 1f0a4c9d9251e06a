// The notice line for a page whose certificate the embedded browser refused.
#pragma once

#include <QString>
#include <QWebEngineCertificateError>

#include "text/Text.h"

namespace luckycode {

// The reason of a certificate error of `type` in the user's words: untrusted, expired or not
// yet valid, for another host, revoked; every other type reads as "invalid".
QString CertificateErrorWords(QWebEngineCertificateError::Type type);

// A notice line (GBK, ending in "\r\n") naming `host` and the reason of its certificate error.
Text PageCertificateNotice(const QString& host, QWebEngineCertificateError::Type type);

}  // namespace luckycode
