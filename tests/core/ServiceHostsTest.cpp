// The service hosts and their environment variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ServiceHosts.h"
#include "support/ScopedVariable.h"

namespace luckycode {
namespace {

TEST(ServiceHosts, PlaceholdersStayUnderInvalid) {
    const ServiceHosts hosts = ServiceHosts::Defaults();
    for (const HostRole& role : ServiceHosts::Roles()) {
        const Text& host = hosts.Host(role);
        EXPECT_EQ(host.substr(host.size() - 8), ".invalid") << role.name << ": " << host;
    }
    EXPECT_EQ(hosts.LivePageUrl(), "http://" + hosts.promotionHost + "/radu/s5/live.html");
}

TEST(ServiceHosts, EnvironmentTakesAHostWithPortAndScheme) {
    const struct {
        const char* value;
        bool taken;
    } rows[] = {
        {"127.0.0.1:8080", true},
        {"promo.test", true},
        {"a-b.c_d:1", true},
        {"http://act.example.com", true},
        {"https://act.example.com", true},
        {"https://act.example.com:8443", true},
        {"127.0.0.1:8080/x?y=", false},
        {"https://act.example.com/", false},
        {"https://act.example.com:8443/path", false},
        {"https://", false},
        {"HTTPS://act.example.com", false},
        {"ftp://act.example.com", false},
        {"https://user@act.example.com", false},
        {"host:port", false},
        {"evil.test@x", false},
        {"host:99999", false},
        {":80", false},
        {"host name", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        setenv("LUCKYCODE_ACTIVITY_HOST", row.value, 1);
        const ServiceHosts hosts = ServiceHosts::FromEnvironment();
        EXPECT_EQ(hosts.activityHost == row.value, row.taken);
        EXPECT_EQ(hosts.drawHost, ServiceHosts::Defaults().drawHost);
    }
    unsetenv("LUCKYCODE_ACTIVITY_HOST");
}

// Each variable the README names replaces its own host and no other, and a value it does not
// accept is reported with its name and the placeholder that stays.
TEST(ServiceHosts, EachVariableReplacesItsOwnHostAlone) {
    const struct {
        const char* variable;
        Text ServiceHosts::*field;
    } rows[] = {
        {"LUCKYCODE_PROMOTION_HOST", &ServiceHosts::promotionHost},
        {"LUCKYCODE_ACTIVITY_HOST", &ServiceHosts::activityHost},
        {"LUCKYCODE_DRAW_HOST", &ServiceHosts::drawHost},
    };
    // A host added to the table without a row here fails, rather than going untested.
    ASSERT_EQ(std::size(rows), ServiceHosts::Roles().size());
    // None of the variables from the test's own environment.
    std::vector<std::unique_ptr<testing::ScopedVariable>> unset;
    for (const HostRole& role : ServiceHosts::Roles())
        unset.push_back(std::make_unique<testing::ScopedVariable>(role.variable, nullptr));
    const ServiceHosts placeholders = ServiceHosts::Defaults();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variable);
        {
            const testing::ScopedVariable variable(row.variable, "127.0.0.1:8080");
            ServiceHosts expected = placeholders;
            expected.*row.field = "127.0.0.1:8080";
            const ServiceHosts hosts = ServiceHosts::FromEnvironment();
            for (const HostRole& role : ServiceHosts::Roles())
                EXPECT_EQ(hosts.Host(role), expected.Host(role)) << role.name;
        }
        {
            const testing::ScopedVariable variable(row.variable, "host name");
            ::testing::internal::CaptureStderr();
            const ServiceHosts hosts = ServiceHosts::FromEnvironment();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "luckycode: " + std::string(row.variable) +
                          " is not one of host, host:port, http://host[:port] or "
                          "https://host[:port]; using " +
                          placeholders.*row.field + "\n");
            for (const HostRole& role : ServiceHosts::Roles())
                EXPECT_EQ(hosts.Host(role), placeholders.Host(role)) << role.name;
        }
    }
}

TEST(ServiceHosts, OriginsKeepPlainHttpForABareHost) {
    const struct {
        const char* host;
        const char* origin;
        bool https;
    } rows[] = {
        {"www.example.com", "http://www.example.com", false},
        {"127.0.0.1:8080", "http://127.0.0.1:8080", false},
        {"http://www.example.com:8080", "http://www.example.com:8080", false},
        {"https://www.example.com", "https://www.example.com", true},
        {"https://www.example.com:8443", "https://www.example.com:8443", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(ServiceHosts::Origin(row.host), row.origin);
        EXPECT_EQ(ServiceHosts::IsHttps(row.host), row.https);
        ServiceHosts hosts;
        hosts.promotionHost = row.host;
        EXPECT_EQ(hosts.LivePageUrl(), std::string(row.origin) + "/radu/s5/live.html");
    }
}

}  // namespace
}  // namespace luckycode
