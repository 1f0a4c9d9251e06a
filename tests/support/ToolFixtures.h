// Handlers driven without the window: the state a ToolContext refers to over FakeControls, and
// the fixtures of the draw and redemption tests against an in-process promo-sim.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/ServiceHosts.h"
#include "core/ToolContext.h"
#include "http/CookieStore.h"
#include "http/HttpStack.h"
#include "promo-sim/PromoSim.h"
#include "support/FakeControls.h"
#include "support/Hosts.h"
#include "support/ServicePaths.h"

namespace luckycode::testing {

// The requests `sim` received for `path`, in the order they came.
inline std::vector<promosim::LoggedRequest> RequestsTo(const promosim::PromoSim& sim,
                                                       const std::string& path) {
    std::vector<promosim::LoggedRequest> found;
    for (const auto& request : sim.Log())
        if (request.path == path) found.push_back(request);
    return found;
}

// A session of promo-sim in `http`'s cookie store, as a sign-in in the browser leaves it;
// gives its skey.
inline std::string SignInToSim(promosim::PromoSim& sim, HttpStack& http) {
    const std::string skey = sim.CreateSession("tester");
    http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
    return skey;
}

// What a handler's ToolContext refers to, the window's controls stood in for by FakeControls.
// `http` must outlive it.
struct FakeTool {
    explicit FakeTool(HttpStack& http, ServiceHosts serviceHosts = {})
        : hosts(std::move(serviceHosts)), context{controls, http, hosts, stopRequested, lastGtk} {}
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    FakeControls controls;
    ServiceHosts hosts;
    bool stopRequested = false;
    Text lastGtk;
    ToolContext context;
};

// Handlers against an in-process promo-sim through FakeControls, the browser on its live page.
// Members by the names the handlers' tests use.
class SimToolTest : public ::testing::Test {
protected:
    void StartSim(const promosim::Options& options = {}) {
        ASSERT_TRUE(sim.Start(options));
        hosts = AllHostsAt(sim.HostPort());
        controls.browserAddress = "http://" + sim.HostPort() + "/radu/s5/live.html";
    }
    std::vector<promosim::LoggedRequest> Requests(const std::string& path) const {
        return RequestsTo(sim, path);
    }

    promosim::PromoSim sim;
    HttpStack http;
    FakeTool tool{http};
    FakeControls& controls = tool.controls;
    ServiceHosts& hosts = tool.hosts;
    bool& stopRequested = tool.stopRequested;
    Text& lastGtk = tool.lastGtk;
    ToolContext& context = tool.context;
};

// Draws against promo-sim; no session until SignIn.
class DrawTest : public SimToolTest {
protected:
    void SetUp() override { StartSim(); }

    std::string SignIn() { return SignInToSim(sim, http); }
    std::vector<promosim::LoggedRequest> DrawRequests() const { return Requests(kDrawPath); }
};

// Runs against promo-sim (no pacing limit unless StartSim is called again), signed in.
class RunRedemptionTest : public SimToolTest {
protected:
    void StartSim(int minIntervalMs) {
        promosim::Options options;
        options.minIntervalMs = minIntervalMs;
        SimToolTest::StartSim(options);
        skey = SignInToSim(sim, http);
    }
    void SetUp() override { StartSim(0); }

    std::vector<std::string> RedeemedCodes() const {
        std::vector<std::string> codes;
        for (const auto& request : Requests(kExchangePath)) codes.push_back(request.Query("sKey"));
        return codes;
    }
    static Text Codes(std::initializer_list<int> indexes) {
        Text list;
        for (int i : indexes) list += (list.empty() ? "" : "\r\n") + promosim::DemoCodes()[i];
        return list;
    }
    static std::string Code(int i) { return promosim::DemoCodes()[i]; }

    std::string skey;
};

}  // namespace luckycode::testing
