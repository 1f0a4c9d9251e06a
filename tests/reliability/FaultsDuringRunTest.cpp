// Every fault mode of the service, on the redemption and on the draw endpoint, during a real
// run with drawing on: the window keeps answering and each code's entry and notices say what
// came of its redemption and its draw.
#include "reliability/FaultRun.h"

namespace luckycode::testing {
namespace {

using promosim::Endpoint;
using promosim::Fault;

Fault Make(void (*set)(Fault&)) {
    Fault fault;
    set(fault);
    return fault;
}

const Fault kClose = Make([](Fault& f) { f.closeWithoutAnswer = true; });
const Fault kHandledClose = Make([](Fault& f) { f.handleThenClose = true; });
const Fault kZeroByte = Make([](Fault& f) { f.zeroByteInBody = true; });
const Fault kBareLineFeed = Make([](Fault& f) { f.bareLineFeed = true; });
const Fault kErrorStatus = Make([](Fault& f) { f.errorStatus = 500; });
const Fault kBigHeaders = Make([](Fault& f) { f.bigHeaders = true; });
const Fault kRedirect = Make([](Fault& f) { f.redirect = true; });

constexpr Line R = Line::Redeemed;
constexpr Line N = Line::NoChances;
constexpr Line P = Line::Prize;
constexpr Line E = Line::Empty;
constexpr Line F = Line::Failed;
constexpr Line U = Line::Used;
constexpr Line L = Line::RedeemedWithLineFeed;

// Per code: what its redemption and its draw come to. A lost redemption leaves no chance for
// its draw; a lost draw leaves its chance for the next one.
const FaultRow kRows[] = {
    {"ExchangeClosedWithoutAnswer", Endpoint::Exchange, kClose, false, {{F, N}, {F, N}, {F, N}}},
    // Handled, then the kept connection closes: libcurl sends it again, and the second answer
    // says "used". The first code's request is the first on its connection and is answered.
    {"ExchangeHandledThenClosed",
     Endpoint::Exchange,
     kHandledClose,
     false,
     {{R, P}, {U, P, SentTwice::Redemption}, {U, P, SentTwice::Redemption}}},
    // The zero byte comes after the message: the answer up to it still holds the message.
    {"ExchangeZeroByteInBody", Endpoint::Exchange, kZeroByte, false, {{R, P}, {R, P}, {R, P}}},
    {"ExchangeBareLineFeed", Endpoint::Exchange, kBareLineFeed, false, {{L, P}, {L, P}, {L, P}}},
    {"ExchangeErrorStatus500", Endpoint::Exchange, kErrorStatus, false, {{R, P}, {R, P}, {R, P}}},
    {"ExchangeBigHeaders", Endpoint::Exchange, kBigHeaders, false, {{R, P}, {R, P}, {R, P}}},
    {"ExchangeRedirect", Endpoint::Exchange, kRedirect, false, {{R, P}, {R, P}, {R, P}}},
    {"DrawClosedWithoutAnswer", Endpoint::Draw, kClose, false, {{R, F}, {R, F}, {R, F}}},
    // The first copy spends the chance; the second finds none left.
    {"DrawHandledThenClosed",
     Endpoint::Draw,
     kHandledClose,
     false,
     {{R, N, SentTwice::Draw}, {R, N, SentTwice::Draw}, {R, N, SentTwice::Draw}}},
    // Here the zero byte comes before the prize: what is left of the answer has none.
    {"DrawZeroByteInBody", Endpoint::Draw, kZeroByte, false, {{R, E}, {R, E}, {R, E}}},
    {"DrawBareLineFeed", Endpoint::Draw, kBareLineFeed, false, {{R, P}, {R, P}, {R, P}}},
    {"DrawErrorStatus500", Endpoint::Draw, kErrorStatus, false, {{R, P}, {R, P}, {R, P}}},
    {"DrawBigHeaders", Endpoint::Draw, kBigHeaders, false, {{R, P}, {R, P}, {R, P}}},
    {"DrawRedirect", Endpoint::Draw, kRedirect, false, {{R, P}, {R, P}, {R, P}}},
};

TEST_P(FaultDuringRun, WindowAnswersAndEveryCodeComesToWhatItsAnswersSay) {
    RunAndCheck();
}
INSTANTIATE_TEST_SUITE_P(Modes, FaultDuringRun, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace luckycode::testing
