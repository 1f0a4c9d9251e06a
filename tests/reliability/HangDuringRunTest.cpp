// A service that never answers the first request of a run: that code waits out its time limit
// with the window answering, gets a line that says it timed out, and the run goes on. The limit is
// shortened to a few seconds here; the redemption layer's time-out test waits out the real 60
// seconds.
#include <chrono>

#include "reliability/FaultRun.h"

namespace luckycode::testing {
namespace {

using promosim::Endpoint;

constexpr Line R = Line::Redeemed;
constexpr Line N = Line::NoChances;
constexpr Line P = Line::Prize;
constexpr Line F = Line::Failed;

const FaultRow kRows[] = {
    // The hung redemption never counted, so its draw finds no chance.
    {"ExchangeHangsOnce", Endpoint::Exchange, Hang(), true, {{F, N}, {R, P}, {R, P}}},
    // The hung draw never spent its chance; the next draws each find one.
    {"DrawHangsOnce", Endpoint::Draw, Hang(), true, {{R, F}, {R, P}, {R, P}}},
};

class HangDuringRun : public FaultDuringRun {
protected:
    HangDuringRun() { http.SetDefaultTimeLimit(std::chrono::seconds(3)); }
};

TEST_P(HangDuringRun, TimesOutToALineThatSaysSoAndGoesOn) {
    RunAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Hang, HangDuringRun, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode::testing
