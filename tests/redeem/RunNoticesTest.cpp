// What the window shows of a run's results: the lines of each kind, from tables. The one place
// that says which notice lines a result becomes; other tests look at results per code.
#include <gtest/gtest.h>

#include "redeem/RedeemRequest.h"
#include "redeem/RunNotices.h"
#include "redeem/RunRedemption.h"
#include "support/FakeControls.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Text Gbk(const char* utf8) {
    return QStringToGbk(QString::fromUtf8(utf8));
}

// The defaults describe an answered request sent once. The failed flag is separate because the
// NoAnswer outcome alone does not settle the line: with an empty message, false gives a bare line
// end and true gives the reason.
CodeResult Code(const char* message, CodeOutcome outcome, const char* reason = "",
                bool failed = false, bool sentTwice = false) {
    CodeResult result;
    result.code = "A7K2QX";
    result.message = Gbk(message);
    result.answer = {outcome, Gbk(reason)};
    result.failed = failed;
    result.sentTwice = sentTwice;
    return result;
}

// An answered request's line is the service's message byte for byte, even an empty one; a
// failed one says why; a "maybe redeemed" gets a second line that says which doubt.
TEST(RunNoticesTest, EachCodeResultGivesItsLines) {
    const struct {
        const char* name;
        CodeResult result;
        const char* lines;
    } rows[] = {
        {"redeemed", Code("兑换成功", CodeOutcome::Redeemed), "兑换成功\r\n"},
        {"answered without a message", Code("", CodeOutcome::NoAnswer, "应答无法识别"), "\r\n"},
        {"timed out", Code("", CodeOutcome::NoAnswer, "超时 60 秒", true),
         "无应答：超时 60 秒\r\n"},
        {"untrusted certificate", Code("", CodeOutcome::NoAnswer, "证书不受信任", true),
         "无应答：证书不受信任\r\n"},
        {"error status with a message shows the message",
         Code("系统错误", CodeOutcome::NoAnswer, "HTTP 500", true), "系统错误\r\n"},
        {"used after a resend",
         Code("已被使用", CodeOutcome::MaybeRedeemed, "请求可能送达两次", false, true),
         "已被使用\r\n兑换请求可能送达两次：这个码可能已经兑换\r\n"},
        {"used after an unanswered request",
         Code("已被使用", CodeOutcome::MaybeRedeemed, "之前的请求无应答"),
         "已被使用\r\n之前的请求无应答：这个码可能已经兑换\r\n"},
        {"used after a request of an earlier run that was sent twice",
         Code("已被使用", CodeOutcome::MaybeRedeemed, "之前的请求可能送达两次"),
         "已被使用\r\n之前的请求可能送达两次：这个码可能已经兑换\r\n"},
        // The answer may be to the second copy; the first may have redeemed the code.
        {"too frequent to a request sent twice",
         Code("您的操作过于频繁", CodeOutcome::TooFrequent, "请求可能送达两次", false, true),
         "您的操作过于频繁\r\n兑换请求可能送达两次：服务可能已处理了第一次\r\n"},
        {"region not bound", Code("请先绑定大区", CodeOutcome::RegionNotBound), "请先绑定大区\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GbkToQString(CodeNoticeLines(row.result)), QString::fromUtf8(row.lines));
    }
}

TEST(RunNoticesTest, TheEndLineCountsEveryCodeOfTheList) {
    using O = CodeOutcome;
    using Counts = std::vector<std::pair<O, size_t>>;
    const Counts usual = {{O::Redeemed, 45}, {O::Refused, 3}};
    const struct {
        const char* name;
        bool stopped;
        bool limit;
        Counts counts;
        size_t notSent;
        size_t inTheCopy;  // what "复制未兑换的码" holds at the end
        const char* line;
    } rows[] = {
        {"to the end", false, false, usual, 2, 2, "兑换结束：成功 45，已拒绝 3，未兑换 2\r\n"},
        {"stopped", true, false, usual, 2, 2, "已停止：成功 45，已拒绝 3，未兑换 2\r\n"},
        {"at a limit", false, true, usual, 2, 2, "已达兑换上限：成功 45，已拒绝 3，未兑换 2\r\n"},
        {"maybe redeemed has its own figure",
         false,
         false,
         {{O::Redeemed, 45}, {O::Refused, 3}, {O::MaybeRedeemed, 1}},
         2,
         3,
         "兑换结束：成功 45，已拒绝 3，未兑换 2，可能已兑换 1\r\n"},
        {"every outcome that leaves a code owed is not redeemed",
         false,
         false,
         {{O::TooFrequent, 1},
          {O::SignedOut, 1},
          {O::RegionNotBound, 1},
          {O::NoAnswer, 1},
          {O::LimitReached, 1},
          {O::Unknown, 1}},
         1,
         7,
         "兑换结束：成功 0，已拒绝 0，未兑换 7\r\n"},
        {"the copy holds codes of earlier runs too", true, false, usual, 2, 12,
         "已停止：成功 45，已拒绝 3，未兑换 2（“复制未兑换的码”共 12 个，含之前几次兑换的）\r\n"},
        {"a window without a record", false, false, usual, 2, 0,
         "兑换结束：成功 45，已拒绝 3，未兑换 2\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunSummary summary;
        summary.endLine = true;
        summary.stopped = row.stopped;
        summary.limitReached = row.limit;
        for (const auto& [outcome, count] : row.counts)
            summary.tally.counts[size_t(outcome)] = count;
        summary.tally.notSent = row.notSent;
        summary.unredeemedInAll = row.inTheCopy;
        EXPECT_EQ(GbkToQString(EndLine(summary)), QString::fromUtf8(row.line));
    }
}

// A draw's lines: its prize, the no-chances line or an empty one as the answer gave it, a
// failed request's reason, and a line after an answer that may have spent two chances. The
// prize cell holds the answer's line, or the failure in brackets.
TEST(RunNoticesTest, EachDrawResultGivesItsLinesAndItsPrizeCell) {
    const auto draw = [](const char* line, bool answered = true, const char* reason = "",
                         bool sentTwice = false) {
        RunDrawResult result;
        result.draw.line = Gbk(line);
        result.draw.answered = answered;
        result.draw.reason = Gbk(reason);
        result.draw.sentTwice = sentTwice;
        return result;
    };
    const struct {
        const char* name;
        RunDrawResult draw;
        const char* lines;
        const char* prize;
    } rows[] = {
        {"a prize", draw("电脑"), "电脑\r\n", "电脑"},
        {"no chances", draw("您没有抽奖机会或者抽奖机会已经用完"),
         "您没有抽奖机会或者抽奖机会已经用完\r\n", "您没有抽奖机会或者抽奖机会已经用完"},
        {"an answer without a prize", draw(""), "\r\n", ""},
        {"timed out", draw("", false, "超时 60 秒"), "无应答：超时 60 秒\r\n",
         "无应答（超时 60 秒）"},
        {"sent twice", draw("电脑", true, "", true),
         "电脑\r\n抽奖请求可能送达两次：可能用掉了两次抽奖机会，只显示了一次的结果\r\n", "电脑"},
        // Nothing came back to say what either copy did.
        {"failed after being sent twice", draw("", false, "应答过大", true), "无应答：应答过大\r\n",
         "无应答（应答过大）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeControls controls;
        RunNotices notices(controls);
        notices.DrawAnswered(row.draw);
        QString shown;
        for (const Text& notice : controls.notices) shown += GbkToQString(notice);
        EXPECT_EQ(shown, QString::fromUtf8(row.lines));
        EXPECT_EQ(GbkToQString(DrawPrizeCell(row.draw)), QString::fromUtf8(row.prize));
    }
}

// A draw that went to another account than its code's says so in its line and its prize cell;
// one left unsent by a stop says where the chance stays.
TEST(RunNoticesTest, DrawsSayWhichAccountTheyWentTo) {
    RunDrawResult sameAccount;
    sameAccount.draw.line = Gbk("电脑");
    sameAccount.account = sameAccount.codeAccount = "111";
    RunDrawResult otherAccount = sameAccount;
    otherAccount.account = "222";
    const struct {
        const char* name;
        RunDrawResult draw;
        std::vector<const char*> lines;
        const char* prize;
    } rows[] = {
        {"the code's account", sameAccount, {"电脑\r\n"}, "电脑"},
        {"another account",
         otherAccount,
         {"电脑\r\n", "这次抽奖用的是帐号 222，不是兑换这个码的帐号 111\r\n"},
         "电脑（抽奖帐号 222）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeControls controls;
        RunNotices notices(controls);
        notices.DrawAnswered(row.draw);
        std::vector<QString> lines;
        for (const Text& line : controls.notices) lines.push_back(GbkToQString(line));
        std::vector<QString> expected;
        for (const char* line : row.lines) expected.push_back(QString::fromUtf8(line));
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(GbkToQString(DrawPrizeCell(row.draw)), QString::fromUtf8(row.prize));
    }

    testing::FakeControls controls;
    RunNotices notices(controls);
    CodeResult code;
    code.code = "A7K2QX";
    notices.CodeAnswered(code);
    notices.DrawNotSent(0, "A7K2QX", "111");
    ASSERT_EQ(controls.notices.size(), 2u);
    EXPECT_EQ(GbkToQString(controls.notices[1]), "未抽奖：A7K2QX 的抽奖机会还在帐号 111\r\n");
}

TEST(RunNoticesTest, ProgressSaysHowFarAndAboutHowLong) {
    const struct {
        size_t done;
        size_t total;
        milliseconds left;
        const char* text;
        std::optional<milliseconds> learnedPace = std::nullopt;
    } rows[] = {
        {12, 50, milliseconds(38000), "12/50，约 0:38"},
        {12, 300, milliseconds(38000), "12/300，约 0:38，每 620 毫秒一个", milliseconds(620)},
        {0, 1000, seconds(1000), "0/1000，约 16:40"},
        {1, 5000, seconds(4999), "1/5000，约 1:23:19"},
        {50, 50, milliseconds(0), "50/50，约 0:00"},
        {3, 4, milliseconds(1), "3/4，约 0:01"},
        // The longest pace the box reads (2^31 - 1 ms) for each of 5000 codes: no overflow.
        {0, 5000, milliseconds(2147483647LL * 5000), "0/5000，约 2982616:10:35"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(GbkToQString(ProgressText({row.done, row.total, row.left, row.learnedPace})),
                  QString::fromUtf8(row.text));
    }
}

// A wait whose line said when the code goes again is never left standing: its end says what
// happened. The plain run ends as it always has, with no line.
TEST(RunNoticesTest, WaitsCutShortAndRunsThatEndSaySo) {
    testing::FakeControls controls;
    RunNotices notices(controls);
    RunWait wait;
    wait.kind = WaitKind::TooFrequent;
    wait.code = "VDGAJ8";
    const struct {
        const char* name;
        WaitKind kind;
        WaitEnding ending;
        const char* line;  // none: nothing to say
    } rows[] = {
        {"back-off stopped", WaitKind::TooFrequent, WaitEnding::Stopped, "已停止：不再重试 VDGAJ8"},
        {"back-off pressed", WaitKind::TooFrequent, WaitEnding::Pressed, "立即重试 VDGAJ8"},
        {"back-off due", WaitKind::TooFrequent, WaitEnding::Due, nullptr},
        {"sign-in stopped", WaitKind::SignIn, WaitEnding::Stopped, "已停止：不再等待登录"},
        {"signed in", WaitKind::SignIn, WaitEnding::SignedIn, "已重新登录，继续兑换"},
        {"sign-in pressed", WaitKind::SignIn, WaitEnding::Pressed, "继续兑换"},
        {"second try stopped", WaitKind::TryOnceMore, WaitEnding::Stopped,
         "已停止：不再重试 VDGAJ8"},
        {"second try due", WaitKind::TryOnceMore, WaitEnding::Due, nullptr},
        {"region pressed", WaitKind::RegionNotBound, WaitEnding::Pressed, "继续兑换"},
        {"region stopped", WaitKind::RegionNotBound, WaitEnding::Stopped,
         "已停止：不再等待绑定大区"},
        {"limit: another account signed in", WaitKind::LimitReached, WaitEnding::SignedIn,
         "已重新登录，继续兑换"},
        // The run's end line says "已达兑换上限".
        {"limit stopped", WaitKind::LimitReached, WaitEnding::Stopped, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        controls.notices.clear();
        wait.kind = row.kind;
        notices.WaitEnded(wait, row.ending);
        if (row.line) {
            ASSERT_EQ(controls.notices.size(), 1u);
            EXPECT_EQ(GbkToQString(controls.notices[0]), QString::fromUtf8(row.line) + "\r\n");
        } else {
            EXPECT_TRUE(controls.notices.empty());
        }
    }

    controls.notices.clear();
    RunSummary plain;
    notices.RunEnded(plain);
    EXPECT_TRUE(controls.notices.empty());
}

}  // namespace
}  // namespace luckycode
