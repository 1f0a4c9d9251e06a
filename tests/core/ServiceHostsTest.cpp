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

// A value is taken as people write it, a trailing "/" from an address bar included; any other
// value is refused with its reason, and its host keeps the placeholder.
TEST(ServiceHosts, EnvironmentTakesAHostWithPortAndScheme) {
    using Fault = HostValueFault;
    const struct {
        const char* value;
        const char* host;  // the host taken; nullptr: refused
        Fault fault;
    } rows[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080", Fault::None},
        {"promo.test", "promo.test", Fault::None},
        {"a-b.c_d:1", "a-b.c_d:1", Fault::None},
        {"http://act.example.com", "http://act.example.com", Fault::None},
        {"https://act.example.com", "https://act.example.com", Fault::None},
        {"https://act.example.com:8443", "https://act.example.com:8443", Fault::None},
        {"http://127.0.0.1:43171/", "http://127.0.0.1:43171", Fault::None},
        {"https://act.example.com/", "https://act.example.com", Fault::None},
        {"127.0.0.1:8080/", "127.0.0.1:8080", Fault::None},
        {"promo.test/", "promo.test", Fault::None},
        {"https://act.example.com//", nullptr, Fault::Path},
        {"127.0.0.1:8080/x?y=", nullptr, Fault::Path},
        {"https://act.example.com:8443/path", nullptr, Fault::Path},
        {"https://act.example.com/path/", nullptr, Fault::Path},
        {"http://act.example.com?x", nullptr, Fault::Path},
        {"http://act.example.com#top", nullptr, Fault::Path},
        {"https://", nullptr, Fault::Host},
        {"/", nullptr, Fault::Host},
        {"HTTPS://act.example.com", nullptr, Fault::Scheme},
        {"ftp://act.example.com", nullptr, Fault::Scheme},
        {"https://user@act.example.com", nullptr, Fault::Host},
        {"evil.test@x", nullptr, Fault::Host},
        {":80", nullptr, Fault::Host},
        {"host name", nullptr, Fault::Host},
        {"host:port", nullptr, Fault::Port},
        {"host:99999", nullptr, Fault::Port},
        {"host:0", nullptr, Fault::Port},
        {"host:", nullptr, Fault::Port},
    };
    const testing::ScopedVariable draw("LUCKYCODE_DRAW_HOST", nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const testing::ScopedVariable activity("LUCKYCODE_ACTIVITY_HOST", row.value);
        ::testing::internal::CaptureStderr();
        const HostVariables read = HostVariables::Read();
        const bool refusedOnStandardError = !::testing::internal::GetCapturedStderr().empty();
        EXPECT_EQ(read.hosts.activityHost,
                  row.host ? Text(row.host) : ServiceHosts::Defaults().activityHost);
        EXPECT_EQ(read.hosts.drawHost, ServiceHosts::Defaults().drawHost);
        EXPECT_EQ(refusedOnStandardError, row.host == nullptr);
        if (row.host) {
            EXPECT_TRUE(read.refused.empty());
            continue;
        }
        ASSERT_EQ(read.refused.size(), 1u);
        EXPECT_STREQ(read.refused[0].role->variable, "LUCKYCODE_ACTIVITY_HOST");
        EXPECT_EQ(read.refused[0].value, row.value);
        EXPECT_EQ(read.refused[0].fault, row.fault);
    }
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
            const HostVariables read = HostVariables::Read();
            for (const HostRole& role : ServiceHosts::Roles())
                EXPECT_EQ(read.hosts.Host(role), expected.Host(role)) << role.name;
            EXPECT_TRUE(read.refused.empty());
        }
        {
            const testing::ScopedVariable variable(row.variable, "host name");
            ::testing::internal::CaptureStderr();
            const HostVariables read = HostVariables::Read();
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "luckycode: " + std::string(row.variable) +
                          " is not one of host, host:port, http://host[:port] or "
                          "https://host[:port]; using " +
                          placeholders.*row.field + "\n");
            for (const HostRole& role : ServiceHosts::Roles())
                EXPECT_EQ(read.hosts.Host(role), placeholders.Host(role)) << role.name;
            ASSERT_EQ(read.refused.size(), 1u);
            EXPECT_STREQ(read.refused[0].role->variable, row.variable);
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
