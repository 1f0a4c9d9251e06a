// Ten thousand codes at pace 0 with drawing on through the real window: two lines a code,
// every code asked for in order, and the window answering all along.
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

TEST_F(LongRun, TenThousandCodesGiveTwentyThousandLines) {
    ASSERT_FALSE(SignIn().empty());
    const std::vector<std::string> codes = ManyCodes();
    const WindowRun run = RunWithDraws(codes);
    std::printf("%d codes with draws took %.1f s; largest gap between 10 ms ticks %lld ms\n",
                kCodes, std::chrono::duration<double>(run.took).count(), run.largestGapMs);

    EXPECT_LT(run.largestGapMs, test::Margin(std::chrono::milliseconds(250)).count());
    const std::vector<Text>& lines = run.lines;
    EXPECT_EQ(lines.size(), 2u * kCodes);
    // Every redemption counted, so no draw ran out of chances.
    const Text redeemed = "\xB6\xD2\xBB\xBB\xB3\xC9\xB9\xA6";  // GBK "兑换成功"
    size_t redeemedLines = 0;
    for (size_t i = 0; i < lines.size(); i += 2)
        if (lines[i].rfind(redeemed, 0) == 0) ++redeemedLines;
    EXPECT_EQ(redeemedLines, size_t(kCodes));

    EXPECT_EQ(AskedCodes(), codes);
    EXPECT_EQ(Requests(kDrawPath).size(), size_t(kCodes));
}

}  // namespace
}  // namespace luckycode::testing
