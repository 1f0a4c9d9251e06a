// The trusted certificates: the system's bundle by default, each bundle read once.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "http/TrustStore.h"

namespace luckycode {
namespace {

int Certificates(void* store) {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(static_cast<X509_STORE*>(store)));
}

TEST(TrustStore, EachBundleIsReadOnce) {
    TrustStore trust;
    void* system = trust.StoreFor("");
    ASSERT_NE(system, nullptr);
    // libcurl's default bundle: the machine's own authorities.
    EXPECT_GT(Certificates(system), 10);
    EXPECT_EQ(trust.StoreFor(""), system);

    void* missing = trust.StoreFor("/nonexistent/bundle.pem");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Certificates(missing), 0) << "an unreadable bundle trusts nothing";
    EXPECT_EQ(trust.StoreFor("/nonexistent/bundle.pem"), missing);
    EXPECT_EQ(trust.Loads(), 2);
}

}  // namespace
}  // namespace luckycode
