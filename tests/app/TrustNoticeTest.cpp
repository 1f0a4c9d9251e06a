// Tests of the start-up notice line for certificate files the tool's requests cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/TrustNotice.h"
#include "core/ServiceHosts.h"
#include "support/StartUpNotice.h"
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

// SSL_CERT_FILE set for one test, the earlier value put back after.
class UserBundle {
public:
    explicit UserBundle(const char* path) {
        if (const char* was = std::getenv("SSL_CERT_FILE")) m_was = was;
        ::setenv("SSL_CERT_FILE", path, 1);
    }
    ~UserBundle() {
        if (m_was)
            ::setenv("SSL_CERT_FILE", m_was->c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }

private:
    std::optional<std::string> m_was;
};

TEST(TrustNoticeTest, AnUnreadableBundleIsSaidOnceAtStart) {
    const UserBundle bundle("/nonexistent/test-authority.pem");
    ServiceHosts hosts = ServiceHosts::Defaults();
    hosts.promotionHost = "127.0.0.1:9";  // pointed somewhere, so that only this line is added
    const QString shown = GbkToQString(testing::NoticeAtStart(hosts));
    EXPECT_TRUE(
        shown.endsWith(QStringLiteral("提示：无法读取证书文件 /nonexistent/test-authority.pem "
                                      "(SSL_CERT_FILE)，其中的证书不被本工具的请求信任。\r\n")))
        << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("无法读取证书文件")), 1);
}

}  // namespace
}  // namespace luckycode
