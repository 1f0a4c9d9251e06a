// The trusted certificates: the system's bundle and the user's additions, each set read once.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "http/TrustStore.h"
#include "support/TestCertificates.h"

namespace luckycode {
namespace {

// Checks TrustStore with real certificate files: how often it reads its sources, which of them
// reach the store it hands out, and how it names those it cannot read. The store comes as a void
// pointer, so the helpers cast it to OpenSSL's X509_STORE and either count its objects or verify a
// server certificate against it. The test authority marks an addition: the server certificate
// verifies once that authority got in, while a count above 10 stands for the system's bundle.
int Certificates(void* store) {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(static_cast<X509_STORE*>(store)));
}

// Whether `store` verifies the server certificate of `certificates`.
bool Verifies(void* store, const testsupport::TestCertificates& certificates) {
    FILE* file = std::fopen(certificates.Certificate().c_str(), "r");
    if (!file) return false;
    X509* server = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!server) return false;
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // No intermediate certificates are passed along, so the issuer has to come from the store
    // itself.
    X509_STORE_CTX_init(context, static_cast<X509_STORE*>(store), server, nullptr);
    // X509_verify_cert returns 1 for a good chain, 0 for a bad one and possibly a negative value
    // on other errors, so the result is compared with 1, not taken as a truth value.
    const bool verified = X509_verify_cert(context) == 1;
    X509_STORE_CTX_free(context);
    X509_free(server);
    return verified;
}

// Puts the certificate of the PEM file `pem` into `folder` under its subject's hash, as c_rehash
// lays out a folder for SSL_CERT_DIR.
bool PutUnderItsHash(const std::string& pem, const QString& folder) {
    FILE* file = std::fopen(pem.c_str(), "r");
    if (!file) return false;
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate) return false;
    char name[16];
    // OpenSSL looks a folder's certificates up by this name: eight hex digits of the subject's
    // hash, then .0 for the first certificate with that hash. With the closing zero byte that is
    // 11 characters of the 16.
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate));
    X509_free(certificate);
    return QFile::copy(QString::fromStdString(pem), QDir(folder).filePath(name));
}

TEST(TrustStore, EachSetOfSourcesIsReadOnce) {
    TrustStore trust;
    void* system = trust.StoreFor("");
    ASSERT_NE(system, nullptr);
    // libcurl's default bundle: the machine's own authorities.
    EXPECT_GT(Certificates(system), 10);
    EXPECT_EQ(trust.StoreFor(""), system);

    // Nothing readable: no store at all, so that requests fail as trusting nothing.
    EXPECT_EQ(trust.StoreFor("/nonexistent/bundle.pem"), nullptr);
    EXPECT_EQ(trust.StoreFor("/nonexistent/bundle.pem"), nullptr);
    // Four calls over two distinct bundles count as 2 loads. A failed read is remembered too;
    // otherwise the second try of the missing bundle would make it 3.
    EXPECT_EQ(trust.Loads(), 2);
}

TEST(TrustStore, TheUsersBundleAndFoldersAddToTheSystems) {
    const testsupport::TestCertificates certificates({"localhost"});
    ASSERT_TRUE(certificates.Made());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(PutUnderItsHash(certificates.Authority(), folder.path()));

    const struct {
        const char* name;
        TrustSources sources;
        bool verifies;
        bool systemKept;
    } rows[] = {
        {"system only", {}, false, true},
        {"SSL_CERT_FILE adds", {{}, certificates.Authority(), {}}, true, true},
        {"SSL_CERT_DIR adds", {{}, {}, {"/nonexistent", folder.path().toStdString()}}, true, true},
        {"an unreadable addition changes nothing",
         {{}, "/nonexistent/ca.pem", {"/nonexistent"}},
         false,
         true},
        {"the user's alone when the system's is gone",
         {"/nonexistent/system.pem", certificates.Authority(), {}},
         true,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrustStore trust(row.sources);
        void* store = trust.StoreFor("");
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(Verifies(store, certificates), row.verifies);
        // In the last row the store holds the user's authority alone, so the count stays at 10 or
        // below.
        EXPECT_EQ(Certificates(store) > 10, row.systemKept);
    }
}

TEST(TrustStore, UnreadableSourcesAreNamedWithTheirVariable) {
    const testsupport::TestCertificates certificates({"localhost"});
    ASSERT_TRUE(certificates.Made());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(PutUnderItsHash(certificates.Authority(), folder.path()));
    EXPECT_TRUE(TrustStore({{}, certificates.Authority(), {folder.path().toStdString()}})
                    .UnreadableSources()
                    .empty());
    // The expected list keeps the order system bundle, file, folders. The system's path carries no
    // variable, since none of the two named it.
    const TrustStore broken(
        {"/nonexistent/system.pem", "/nonexistent/ca.pem", {"/nonexistent/dir"}});
    EXPECT_EQ(
        broken.UnreadableSources(),
        (std::vector<std::string>{"/nonexistent/system.pem", "/nonexistent/ca.pem (SSL_CERT_FILE)",
                                  "/nonexistent/dir (SSL_CERT_DIR)"}));
}

TEST(TrustStore, TheEnvironmentNamesTheUsersAdditions) {
    ::setenv("SSL_CERT_FILE", "/home/u/ca.pem", 1);
    ::setenv("SSL_CERT_DIR", "/a::/b", 1);
    const TrustSources sources = TrustSources::FromEnvironment();
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(sources.systemBundle, "");
    EXPECT_EQ(sources.userFile, "/home/u/ca.pem");
    // "/a::/b" has an empty piece between its colons, which is dropped.
    EXPECT_EQ(sources.userDirs, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(TrustSources::FromEnvironment().userFile, "");
}

}  // namespace
}  // namespace luckycode
