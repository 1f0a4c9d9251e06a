// A throwaway certificate authority and a server certificate it signs, made at test time with
// openssl (tests/support/make-test-certificates) in a temporary folder removed afterwards.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace testsupport {

class TestCertificates {
public:
    // The server certificate holds `names` and 127.0.0.1. Made() tells whether it worked.
    explicit TestCertificates(const std::vector<std::string>& names) {
        if (!m_dir.isValid()) return;
        QStringList args{m_dir.path()};
        for (const std::string& name : names) args << QString::fromStdString(name);
        m_made = QProcess::execute(QStringLiteral(LUCKYCODE_MAKE_TEST_CERTIFICATES), args) == 0;
    }

    bool Made() const { return m_made; }
    std::string Authority() const { return File("ca.pem"); }        // the CA's certificate
    std::string Certificate() const { return File("server.pem"); }  // server's, then the CA's
    std::string Key() const { return File("server.key"); }          // the server's key
    // A server certificate of the same names and authority that expired in 2020, and its key.
    std::string ExpiredCertificate() const { return File("expired.pem"); }
    std::string ExpiredKey() const { return File("expired.key"); }
    std::string Folder() const { return m_dir.path().toStdString(); }

private:
    std::string File(const char* name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    bool m_made = false;
};

}  // namespace testsupport
