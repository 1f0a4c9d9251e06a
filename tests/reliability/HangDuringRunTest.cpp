// A service that never answers the first request of a run: that code waits out the full
// 60-second limit with the window answering, gets an empty line, and the run goes on.
#include "reliability/FaultRun.h"

namespace luckycode::testing {
namespace {

using promosim::Endpoint;

constexpr Line R = Line::Redeemed;
constexpr Line N = Line::NoChances;
constexpr Line P = Line::Prize;
constexpr Line E = Line::Empty;

const FaultRow kRows[] = {
    // The hung redemption never counted, so its draw finds no chance.
    {"ExchangeHangsOnce", Endpoint::Exchange, Hang(), true, {E, N, R, P, R, P}},
    // The hung draw never spent its chance; the next draws each find one.
    {"DrawHangsOnce", Endpoint::Draw, Hang(), true, {R, E, R, P, R, P}},
};

TEST_P(FaultDuringRun, TimesOutToAnEmptyLineAndGoesOn) {
    RunAndCheck();
}

INSTANTIATE_TEST_SUITE_P(Hang, FaultDuringRun, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode::testing
