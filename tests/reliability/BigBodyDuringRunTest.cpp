// A 50 MB answer to the redemption or the draw during a real run with drawing on.
#include "reliability/FaultRun.h"

namespace luckycode::testing {
namespace {

constexpr Line R = Line::Redeemed;
constexpr Line P = Line::Prize;

promosim::Fault FiftyMegabytes() {
    promosim::Fault fault;
    fault.bodyMegabytes = 50;
    return fault;
}

// A 50 MB answer: read on the worker, taken over without copies and decoded off the window's
// thread, so the window keeps answering.
const FaultRow kBigBodyRows[] = {
    {"Exchange50MegabyteBody",
     promosim::Endpoint::Exchange,
     FiftyMegabytes(),
     false,
     {{R, P}, {R, P}, {R, P}}},
    {"Draw50MegabyteBody",
     promosim::Endpoint::Draw,
     FiftyMegabytes(),
     false,
     {{R, P}, {R, P}, {R, P}}},
};

TEST_P(FaultDuringRun, WindowAnswersAndEveryCodeComesToWhatItsAnswersSay) {
    RunAndCheck();
}

INSTANTIATE_TEST_SUITE_P(BigBody, FaultDuringRun, ::testing::ValuesIn(kBigBodyRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode::testing
