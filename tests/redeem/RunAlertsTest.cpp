// Which steps of a run call for a user who left the window, and their words: from tables of
// steps, and one plain run against promo-sim told through the run's second observer.
#include <gtest/gtest.h>

#include <QDateTime>

#include "redeem/RunAlerts.h"
#include "redeem/RunNotices.h"
#include "redeem/RunRedemption.h"
#include "support/ToolFixtures.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

using std::chrono::seconds;

// What an alert says, in UTF-8 for the tables.
struct Said {
    AlertKind kind;
    QString title;
    QString body;

    bool operator==(const Said&) const = default;
};

void PrintTo(const Said& said, std::ostream* out) {
    *out << int(said.kind) << " " << said.title.toStdString() << " / " << said.body.toStdString();
}

class Alerts {
public:
    RunAlerts alerts{[this](const RunAlert& alert) {
        told.push_back({alert.kind, GbkToQString(alert.title), GbkToQString(alert.body)});
    }};
    std::vector<Said> told;
};

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The waits that stop for the user are pauses, in the words of their notice line; a wait for
// "too frequent" is told only when it is longer than a minute, with when it ends; the second
// try after no answer is the pace and no more.
TEST(RunAlertsTest, EachWaitThatCallsForTheUserIsToldInTheWordsOfItsNoticeLine) {
    const RunClock::time_point until = RunClock::now() + seconds(61);
    const QString clock =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count())
            .toString(QStringLiteral("HH:mm:ss"));
    const auto wait = [&](WaitKind kind, seconds length = seconds(0)) {
        RunWait w;
        w.kind = kind;
        w.code = "Q0005X";
        w.length = length;
        if (kind == WaitKind::TooFrequent) w.until = until;
        w.inARow = 6;
        w.account = "9149266183";
        w.previousAccount = "5551234567";
        w.codesLeft = 4;
        return w;
    };
    const struct {
        const char* name;
        RunWait wait;
        std::optional<Said> said;
    } rows[] = {
        {"signed out", wait(WaitKind::SignIn),
         Said{AlertKind::Paused, Utf8("兑换已暂停"),
              Utf8("登录已失效：请在左侧网页重新登录，登录后自动继续（或再按“兑换抽奖机会”）")}},
        {"region not bound", wait(WaitKind::RegionNotBound),
         Said{AlertKind::Paused, Utf8("兑换已暂停"),
              Utf8("未绑定大区：请按“绑定大区”或在左侧网页绑定，绑定后再按“兑换抽奖机会”继续兑换 "
                   "Q0005X")}},
        {"an account's limit", wait(WaitKind::LimitReached),
         Said{AlertKind::Paused, Utf8("兑换已暂停"),
              Utf8("帐号 9149266183 已达兑换上限：在左侧网页登录另一个帐号后继续兑换（按“停止兑换”"
                   "结束）")}},
        {"the account question", wait(WaitKind::NewAccountQuestion),
         Said{
             AlertKind::Paused, Utf8("兑换已暂停"),
             Utf8(
                 "现在登录的是帐号 9149266183，不是 5551234567：其余 4 个码是否兑换到这个帐号？")}},
        {"the too-frequent question", wait(WaitKind::GoOnQuestion),
         Said{AlertKind::Paused, Utf8("兑换已暂停"),
              Utf8("连续 6 次操作频繁，兑换已暂停：请选择继续或停止")}},
        {"too frequent for more than a minute", wait(WaitKind::TooFrequent, seconds(61)),
         Said{AlertKind::LongWait, Utf8("兑换等待中"),
              Utf8("操作频繁：%1 重试 Q0005X（等待 61 秒）").arg(clock)}},
        {"too frequent for a minute", wait(WaitKind::TooFrequent, seconds(60)), std::nullopt},
        {"too frequent for a moment", wait(WaitKind::TooFrequent, seconds(2)), std::nullopt},
        {"once more after no answer", wait(WaitKind::TryOnceMore), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Alerts alerts;
        alerts.alerts.WaitStarted(row.wait);
        alerts.alerts.WaitEnded(row.wait, WaitEnding::Due);
        if (row.said)
            EXPECT_EQ(alerts.told, std::vector<Said>{*row.said});
        else
            EXPECT_TRUE(alerts.told.empty());
    }
}

CodeResult Answer(const char* code, CodeOutcome outcome, HttpFailure failure = HttpFailure::None,
                  const char* reason = "") {
    CodeResult result;
    result.code = code;
    result.answer = {outcome, QStringToGbk(Utf8(reason))};
    result.failed = failure != HttpFailure::None;
    result.failure = failure;
    return result;
}

// A request that ran into its time limit is told once a run, with its code and the limit; any
// other failure and every answer is left to the end line.
TEST(RunAlertsTest, TheFirstRequestOfARunThatRanIntoItsTimeLimitIsTold) {
    const Said timedOut{AlertKind::NoAnswer, Utf8("请求无应答"), Utf8("B3M9TZ 无应答：超时 60 秒")};
    const struct {
        const char* name;
        std::vector<CodeResult> answers;
        std::vector<Said> told;
    } rows[] = {
        {"answers alone",
         {Answer("A7K2QX", CodeOutcome::Redeemed), Answer("B3M9TZ", CodeOutcome::Refused),
          Answer("C8P4WN", CodeOutcome::TooFrequent), Answer("D2R6YH", CodeOutcome::SignedOut)},
         {}},
        {"one time-out",
         {Answer("A7K2QX", CodeOutcome::Redeemed),
          Answer("B3M9TZ", CodeOutcome::NoAnswer, HttpFailure::TimedOut, "超时 60 秒")},
         {timedOut}},
        {"three time-outs",
         {Answer("B3M9TZ", CodeOutcome::NoAnswer, HttpFailure::TimedOut, "超时 60 秒"),
          Answer("B3M9TZ", CodeOutcome::NoAnswer, HttpFailure::TimedOut, "超时 60 秒"),
          Answer("C8P4WN", CodeOutcome::NoAnswer, HttpFailure::TimedOut, "超时 60 秒")},
         {timedOut}},
        {"other failures",
         {Answer("A7K2QX", CodeOutcome::NoAnswer, HttpFailure::Refused, "连接被拒绝"),
          Answer("B3M9TZ", CodeOutcome::NoAnswer, HttpFailure::HttpStatus, "HTTP 500"),
          Answer("C8P4WN", CodeOutcome::NoAnswer, HttpFailure::CertificateUntrusted,
                 "证书不受信任")},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Alerts alerts;
        for (const CodeResult& answer : row.answers) alerts.alerts.CodeAnswered(answer);
        EXPECT_EQ(alerts.told, row.told);
    }
    // The next run tells its own.
    Alerts next;
    next.alerts.CodeAnswered(
        Answer("B3M9TZ", CodeOutcome::NoAnswer, HttpFailure::TimedOut, "超时 60 秒"));
    EXPECT_EQ(next.told, std::vector<Said>{timedOut});
}

// A retrying run ends with its end line, a plain one with how far it got and its last code.
TEST(RunAlertsTest, TheEndOfARunIsToldWithItsEndLineOrItsLastCode) {
    const std::vector<Text> eleven = {"A7K2QX", "B3M9TZ", "C8P4WN", "D2R6YH", "E5T1VL", "F9W3KC",
                                      "G4X8MP", "H6Z2RB", "J1C7SD", "K3F5GU", "L8H4JE"};
    const auto retrying = [](bool stopped, bool limit) {
        RunSummary summary;
        summary.endLine = true;
        summary.stopped = stopped;
        summary.limitReached = limit;
        summary.tally.counts[size_t(CodeOutcome::Redeemed)] = 12;
        summary.tally.counts[size_t(CodeOutcome::Refused)] = 3;
        return summary;
    };
    const struct {
        const char* name;
        std::vector<Text> codes;
        size_t done;  // the codes answered, in list order, before the end
        RunSummary summary;
        const char* body;
    } rows[] = {
        {"retrying, to the end",
         {},
         0,
         retrying(false, false),
         "兑换结束：成功 12，已拒绝 3，未兑换 0"},
        {"retrying, stopped", {}, 0, retrying(true, false), "已停止：成功 12，已拒绝 3，未兑换 0"},
        {"retrying, at a limit",
         {},
         0,
         retrying(false, true),
         "已达兑换上限：成功 12，已拒绝 3，未兑换 0"},
        {"plain, to the end", eleven, 11, RunSummary{},
         "兑换结束：最后一个码 L8H4JE 已完成（共 11 个）"},
        {"plain, stopped", eleven, 5, RunSummary{}, "已停止：11 个码完成了 5 个，最后一个 E5T1VL"},
        {"plain, stopped before its first code", eleven, 0, RunSummary{},
         "已停止：11 个码一个也没有兑换"},
        {"plain, an empty list", {}, 0, RunSummary{}, "兑换结束：没有码"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Alerts alerts;
        CheckedCodeList list;
        list.codes = row.codes;
        alerts.alerts.RunStarted(list);
        alerts.alerts.Progressed({0, row.codes.size(), {}, std::nullopt});
        for (size_t i = 0; i < row.done; ++i) {
            CodeResult answer = Answer("", CodeOutcome::Redeemed);
            answer.index = i;
            answer.code = row.codes[i];
            alerts.alerts.CodeAnswered(answer);
            alerts.alerts.Progressed({i + 1, row.codes.size(), {}, std::nullopt});
        }
        alerts.alerts.RunEnded(row.summary);
        const std::vector<Said> end = {{AlertKind::Ended, Utf8("兑换已结束"), Utf8(row.body)}};
        EXPECT_EQ(alerts.told, end);
    }
}

// The run tells its second observer every step after its notice lines: the alerts of a plain
// run of three codes are its end alone.
class RunAlertsOfARun : public testing::RunRedemptionTest {};

TEST_F(RunAlertsOfARun, APlainRunTellsItsEndOnceAfterItsLines) {
    controls.codeList = Codes({0, 1, 2});
    std::vector<Said> said;
    size_t noticesAtEnd = 0;
    RunAlerts alerts([&](const RunAlert& alert) {
        noticesAtEnd = controls.notices.size();
        said.push_back({alert.kind, GbkToQString(alert.title), GbkToQString(alert.body)});
    });
    RunRedemption(context, controls, &alerts);
    EXPECT_EQ(RedeemedCodes(), (std::vector<std::string>{Code(0), Code(1), Code(2)}));
    EXPECT_EQ(said, (std::vector<Said>{{AlertKind::Ended, Utf8("兑换已结束"),
                                        Utf8("兑换结束：最后一个码 %1 已完成（共 3 个）")
                                            .arg(QString::fromStdString(Code(2)))}}));
    // A line for each code, all of them there before the end was told.
    EXPECT_EQ(controls.notices.size(), 3u);
    EXPECT_EQ(noticesAtEnd, controls.notices.size());
}

}  // namespace
}  // namespace luckycode
