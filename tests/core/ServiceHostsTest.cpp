// The service hosts and their environment variables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ServiceHosts.h"

namespace luckycode {
namespace {

TEST(ServiceHosts, PlaceholdersStayUnderInvalid) {
    const ServiceHosts hosts = ServiceHosts::Defaults();
    for (const Text& host : {hosts.promotionHost, hosts.activityHost, hosts.drawHost})
        EXPECT_EQ(host.substr(host.size() - 8), ".invalid") << host;
    EXPECT_EQ(hosts.LivePageUrl(), "http://" + hosts.promotionHost + "/radu/s5/live.html");
}

TEST(ServiceHosts, EnvironmentReplacesOnlyHostAndPort) {
    struct Row {
        const char* value;
        bool taken;
    } rows[] = {
        {"127.0.0.1:8080", true},       {"promo.test", true}, {"a-b.c_d:1", true},
        {"127.0.0.1:8080/x?y=", false}, {"host:port", false}, {"evil.test@x", false},
        {"host:99999", false},          {":80", false},       {"host name", false},
    };
    for (const Row& row : rows) {
        setenv("LUCKYCODE_ACTIVITY_HOST", row.value, 1);
        const ServiceHosts hosts = ServiceHosts::FromEnvironment();
        EXPECT_EQ(hosts.activityHost == row.value, row.taken) << row.value;
        EXPECT_EQ(hosts.drawHost, ServiceHosts::Defaults().drawHost);
    }
    unsetenv("LUCKYCODE_ACTIVITY_HOST");
}

}  // namespace
}  // namespace luckycode
