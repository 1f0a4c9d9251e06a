// An answer that never ends, to the redemption or the draw, during a real run with drawing on:
// that request ends at the bound of a body with its own reason, the process's memory stays
// bounded, and the run goes on.
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "http/HttpFailure.h"
#include "reliability/FaultRun.h"
#include "support/ResidentMemory.h"

namespace luckycode::testing {
namespace {

using promosim::Endpoint;

constexpr Line R = Line::Redeemed;
constexpr Line P = Line::Prize;
constexpr Line T = Line::FailedTooLarge;

promosim::Fault Endless() {
    promosim::Fault fault;
    fault.endlessBody = true;
    return fault;
}

// The service acts on a request before its endless answer: the redeemed code's chance is there
// for its draw, and the drawn chance is spent.
const FaultRow kRows[] = {
    {"ExchangeEndlessBody", Endpoint::Exchange, Endless(), true, {{T, P}, {R, P}, {R, P}}},
    {"DrawEndlessBody", Endpoint::Draw, Endless(), true, {{R, T}, {R, P}, {R, P}}},
};

// The most a run may add to the process's resident memory: the body up to its bound, the buffers
// its growth leaves behind (AddressSanitizer's quarantine keeps every one of them), and the
// browser's share of the process, which moves by tens of megabytes. Measured at 75 to 195 MB
// without a sanitizer and at 330 MB under AddressSanitizer. A body read without a bound grows by
// gigabytes before the time limit ends it.
constexpr long long kGrowthBound = 8 * static_cast<long long>(kMaxAnswerBytes);

class EndlessAnswerDuringRun : public FaultDuringRun {};

TEST_P(EndlessAnswerDuringRun, TheRequestEndsAtTheBoundMemoryStaysBoundedAndTheRunGoesOn) {
    const long long before = ResidentBytes("VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(ResetResidentPeak());
    // Were the body read without a bound, nothing in reach would end the request before its
    // time limit, a minute of reading: the process ends first, before it takes the machine's
    // memory with it.
    QTimer guard;
    guard.setInterval(10);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (ResidentBytes("VmRSS") - before < kGrowthBound) return;
        std::fprintf(stderr, "resident memory grew past %lld MB during the run: ending the test\n",
                     kGrowthBound / (1024 * 1024));
        std::abort();
    });
    guard.start();
    RunAndCheck();
    guard.stop();
    const long long growth = ResidentBytes("VmHWM") - before;
    EXPECT_LT(growth, kGrowthBound)
        << "resident memory grew by " << growth / (1024 * 1024) << " MB at its peak";
}

INSTANTIATE_TEST_SUITE_P(EndlessBody, EndlessAnswerDuringRun, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode::testing
