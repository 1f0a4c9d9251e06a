// Ten thousand codes at pace 0 with drawing on through the real window: every code asked for in
// order, redeemed and drawn for, and the window answering all along.
#include <chrono>
#include <cstdio>

#include "support/TimingMargin.h"
#include "support/WindowFixture.h"

namespace luckycode::testing {
namespace {

constexpr int kCodes = 10000;

std::vector<std::string> ManyCodes() {
    std::vector<std::string> codes;
    char code[8];
    for (int i = 0; i < kCodes; ++i) {
        std::snprintf(code, sizeof code, "L%05d", i);
        codes.push_back(code);
    }
    return codes;
}

class LongRun : public WindowFixture {
protected:
    LongRun() { simOptions.validCodes = ManyCodes(); }
};

TEST_F(LongRun, TenThousandCodesAreEachRedeemedAndDrawnForWithTheWindowAnswering) {
    ASSERT_FALSE(SignIn().empty());
    const std::vector<std::string> codes = ManyCodes();
    const WindowRun run = RunWithDraws(codes);
    std::printf("%d codes with draws took %.1f s; largest gap between 10 ms ticks %lld ms\n",
                kCodes, std::chrono::duration<double>(run.took).count(), run.largestGapMs);

    EXPECT_LT(run.largestGapMs, test::Margin(std::chrono::milliseconds(250)).count());
    // Every redemption counted, so no draw ran out of chances.
    ASSERT_EQ(run.outcomes.size(), size_t(kCodes));
    size_t wrong = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const RunOutcome& code = run.outcomes[i];
        const bool right = code.code.toStdString() == codes[i] &&
                           code.message.startsWith(QStringLiteral("兑换成功")) &&
                           code.outcome == QStringLiteral("兑换成功") && IsPrizeName(code.prize) &&
                           code.lines.value(0) == code.message;
        // One failure for the first wrong code, not ten thousand.
        if (!right && wrong++ == 0) {
            ADD_FAILURE() << "code " << i << ": " << code.code.toStdString() << " "
                          << code.message.toStdString() << " " << code.outcome.toStdString() << " "
                          << code.prize.toStdString();
        }
    }
    EXPECT_EQ(wrong, 0u);

    EXPECT_EQ(AskedCodes(), codes);
    ASSERT_EQ(run.requests.size(), size_t(kCodes));
    size_t oneDrawEach = 0;
    for (const CodeRequests& code : run.requests)
        oneDrawEach += code.exchanges.size() == 1 && code.draws.size() == 1;
    EXPECT_EQ(oneDrawEach, size_t(kCodes));
}

}  // namespace
}  // namespace luckycode::testing
