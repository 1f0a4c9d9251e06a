// Tests of the start-up notice line for certificate files the tool's requests cannot read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <string>

#include "app/TrustNotice.h"
#include "core/ServiceHosts.h"
#include "support/ScopedVariable.h"
#include "support/StartUpNotice.h"
#include "support/TestCertificates.h"
#include "support/WindowProbes.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

TEST(TrustNoticeTest, NamesEachUnreadableSourceInOneLine) {
    EXPECT_EQ(UnreadableTrustNotice({}), "");
    EXPECT_EQ(
        GbkToQString(
            UnreadableTrustNotice({"/home/u/ca.pem (SSL_CERT_FILE)", "/d (SSL_CERT_DIR)"})),
        QStringLiteral("提示：无法读取证书文件 /home/u/ca.pem (SSL_CERT_FILE)、/d (SSL_CERT_DIR)，"
                       "其中的证书不被本工具的请求信任。\r\n"));
}

using testing::ScopedVariable;

// The notice box at start, pointed somewhere, so that only the trust line can be added.
QString NoticeAtStart() {
    ServiceHosts hosts = ServiceHosts::Defaults();
    hosts.promotionHost = "127.0.0.1:9";
    return GbkToQString(testing::NoticeAtStart({hosts, {}}));
}

TEST(TrustNoticeTest, AnUnreadableBundleIsSaidOnceAtStart) {
    const ScopedVariable bundle("SSL_CERT_FILE", "/nonexistent/test-authority.pem");
    const QString shown = NoticeAtStart();
    EXPECT_TRUE(
        shown.endsWith(QStringLiteral("提示：无法读取证书文件 /nonexistent/test-authority.pem "
                                      "(SSL_CERT_FILE)，其中的证书不被本工具的请求信任。\r\n")))
        << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("无法读取证书文件")), 1);
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file or folder that can be read but from which no certificate can be loaded is said at
// start by the same line as one that is missing: otherwise every https request would later
// fail as "证书不受信任", blaming the site.
TEST(TrustNoticeTest, AFileOrFolderWithNoCertificateIsSaidAtStart) {
    const testsupport::TestCertificates certificates({"localhost"});
    ASSERT_TRUE(certificates.Made());
    const QString authority = QString::fromStdString(certificates.Authority());
    const QList<QSslCertificate> pem = QSslCertificate::fromPath(authority);
    ASSERT_EQ(pem.size(), 1);
    // The name OpenSSL looks the authority up by in a folder: its subject's hash.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("x509"), QStringLiteral("-noout"),
                   QStringLiteral("-subject_hash"), QStringLiteral("-in"), authority});
    ASSERT_TRUE(openssl.waitForFinished(testing::kWindowBound));
    const QString hashedName =
        QString::fromLatin1(openssl.readAllStandardOutput().trimmed()) + QStringLiteral(".0");
    ASSERT_EQ(hashedName.size(), 10) << hashedName.toStdString();

    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QDir dir(files.path());
    ASSERT_TRUE(WriteFile(dir.filePath("ca.der"), pem.front().toDer()));
    ASSERT_TRUE(WriteFile(dir.filePath("garbage.pem"), "not a certificate\n\x01\x02\xff"));
    ASSERT_TRUE(WriteFile(dir.filePath("empty.pem"), ""));
    for (const char* folder : {"none", "garbage", "unhashed", "hashed"})
        ASSERT_TRUE(dir.mkdir(QString::fromLatin1(folder)));
    ASSERT_TRUE(WriteFile(dir.filePath("garbage/" + hashedName), "not a certificate\n"));
    ASSERT_TRUE(QFile::copy(authority, dir.filePath("unhashed/ca.pem")));
    ASSERT_TRUE(QFile::copy(authority, dir.filePath("hashed/" + hashedName)));

    const struct {
        const char* name;
        const char* variable;
        QString value;
        bool said;
    } rows[] = {
        {"a certificate in DER", "SSL_CERT_FILE", dir.filePath("ca.der"), true},
        {"garbage", "SSL_CERT_FILE", dir.filePath("garbage.pem"), true},
        {"an empty file", "SSL_CERT_FILE", dir.filePath("empty.pem"), true},
        {"the authority in PEM", "SSL_CERT_FILE", authority, false},
        {"an empty folder", "SSL_CERT_DIR", dir.filePath("none"), true},
        {"garbage under a hashed name", "SSL_CERT_DIR", dir.filePath("garbage"), true},
        {"a certificate under a name OpenSSL never looks up", "SSL_CERT_DIR",
         dir.filePath("unhashed"), true},
        {"the authority under its hash", "SSL_CERT_DIR", dir.filePath("hashed"), false},
    };
    const ScopedVariable noFile("SSL_CERT_FILE", nullptr);
    const ScopedVariable noDir("SSL_CERT_DIR", nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray value = row.value.toLocal8Bit();
        const ScopedVariable variable(row.variable, value.constData());
        const QString shown = NoticeAtStart();
        const QString line =
            QStringLiteral("提示：无法读取证书文件 %1 (%2)，其中的证书不被本工具的请求信任。\r\n")
                .arg(row.value, QString::fromLatin1(row.variable));
        if (row.said) {
            EXPECT_TRUE(shown.endsWith(line)) << shown.toStdString();
        } else {
            EXPECT_FALSE(shown.contains(QStringLiteral("无法读取证书文件"))) << shown.toStdString();
        }
    }
}

}  // namespace
}  // namespace luckycode
