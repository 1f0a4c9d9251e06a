// The outcome table against recorded answers of every kind, through the run's own decoders.
#include <gtest/gtest.h>

#include <QString>

#include "redeem/CodeOutcome.h"
#include "redeem/RedeemRequest.h"
#include "redeem/RunRedemption.h"
#include "text/AnswerText.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Feeds sample answers through RedemptionMessage and ClassifyRedemption and checks the outcome and
// the reason each one gets. The small builders make the transport's report that goes with an
// answer: arrived, sent twice or failed. Further tests take the parts alone: the text shown for an
// outcome, the reading of ret, and the rule table that MatchOutcome searches. Expected texts are
// written in UTF-8 here while the code under test works in GBK, so they are converted on the way
// in or out.
Text Gbk(const char* utf8) {
    return QStringToGbk(QString::fromUtf8(utf8));
}

// As the HTTP layer reports an answer: a status of 400 or above is a failure of its own kind.
HttpFetchReport Answered(long status = 200) {
    HttpFetchReport report;
    report.status = status;
    // The status stays in the report beside the failure, and it is needed there: 429 must come out
    // as too frequent, 404 and 500 as no answer.
    if (status >= 400) report.failure = HttpFailure::HttpStatus;
    return report;
}

// An answer that arrived with status 200, but whose request may have reached the server twice. It
// changes the meaning of "used" alone; redeemed and invalid keep theirs.
HttpFetchReport SentTwice() {
    HttpFetchReport report = Answered();
    report.mayHaveBeenSentTwice = true;
    return report;
}

HttpFetchReport Failed(HttpFailure failure) {
    HttpFetchReport report;
    report.failure = failure;
    // Shows up in the reason of a timeout, "超时 60 秒"; the other failures have fixed words.
    report.timeLimitSeconds = 60;
    // Filled in so that a row fails if this text ever gets into a reason.
    report.detail = "libcurl's words, never read";
    return report;
}

struct AnswerRow {
    const char* name;
    // The raw body as received, before any decoding.
    Bytes answer;
    HttpFetchReport report;
    CodeOutcome outcome;
    const char* reason;  // UTF-8; empty when an answer arrived
};

// Each answer goes through AnswerMessage as a run's does, so the rows hold the forms the
// decoders see: lower- and upper-case escapes, GBK and UTF-8 sent raw.
TEST(CodeOutcomeTest, RecordedAnswersOfEveryKind) {
    const AnswerRow rows[] = {
        // What promo-sim answers, as it escapes it.
        {"redeemed",
         R"({"ret":0,"msg":"\u5151\u6362\u6210\u529f\uff0c\u60a8\u83b7\u5f97\u4e86\u4e00\u6b21\u62bd\u5956\u673a\u4f1a"})",
         Answered(), CodeOutcome::Redeemed, ""},
        {"too frequent",
         R"({"ret":102,"msg":"\u60a8\u7684\u64cd\u4f5c\u8fc7\u4e8e\u9891\u7e41\uff0c\u8bf7\u7a0d\u540e\u518d\u8bd5"})",
         Answered(), CodeOutcome::TooFrequent, ""},
        {"signed out",
         R"({"ret":101,"msg":"\u60a8\u8fd8\u6ca1\u6709\u767b\u5f55\uff0c\u8bf7\u5148\u767b\u5f55"})",
         Answered(), CodeOutcome::SignedOut, ""},
        {"used",
         R"({"ret":103,"msg":"\u8be5\u5e78\u8fd0\u7801\u5df2\u7ecf\u88ab\u4f7f\u7528\u8fc7\u4e86"})",
         Answered(), CodeOutcome::Refused, ""},
        {"invalid",
         R"({"ret":104,"msg":"\u5e78\u8fd0\u7801\u65e0\u6548\uff0c\u8bf7\u6838\u5bf9\u540e\u518d\u8f93\u5165"})",
         Answered(), CodeOutcome::Refused, ""},
        // Nothing about the code: it may still redeem.
        {"bad random value",
         R"({"ret":-1,"msg":"\u53c2\u6570\u9519\u8bef\uff0c\u8bf7\u5237\u65b0\u9875\u9762\u540e\u91cd\u8bd5"})",
         Answered(), CodeOutcome::Unknown, ""},
        {"region not bound", R"({"ret":106,"msg":"\u8bf7\u5148\u7ed1\u5b9a\u5927\u533a"})",
         Answered(), CodeOutcome::RegionNotBound, ""},
        // Upper-case escapes, as other services write them.
        {"too frequent, upper-case escapes",
         R"({"ret":"-9","msg":"\u60A8\u7684\u64CD\u4F5C\u8FC7\u4E8E\u9891\u7E41\uFF0C\u8BF7\u7A0D\u540E\u518D\u8BD5"})",
         Answered(), CodeOutcome::TooFrequent, ""},
        {"session expired, upper-case escapes, no ret",
         R"({"msg":"\u767B\u5F55\u5DF2\u8FC7\u671F\uFF0C\u8BF7\u91CD\u65B0\u767B\u5F55"})",
         Answered(), CodeOutcome::SignedOut, ""},
        {"code expired, not the session",
         R"({"ret":7,"msg":"\u8be5\u5e78\u8fd0\u7801\u5df2\u8fc7\u671f"})", Answered(),
         CodeOutcome::Refused, ""},
        // GBK sent raw: the words match without any escape.
        {"too frequent in raw GBK, ret unknown",
         "{\"ret\":55,\"msg\":\"\xc4\xfa\xb5\xc4\xb2\xd9\xd7\xf7\xb9\xfd\xd3\xda\xc6\xb5\xb7\xb1"
         "\xa3\xac\xc7\xeb\xc9\xd4\xba\xf3\xd4\xd9\xca\xd4\"}",
         Answered(), CodeOutcome::TooFrequent, ""},
        {"signed out in raw GBK",
         "{\"ret\":-3,\"msg\":\"\xc4\xfa\xbb\xb9\xc3\xbb\xd3\xd0\xb5\xc7\xc2\xbc\xa3\xac\xc7\xeb"
         "\xcf\xc8\xb5\xc7\xc2\xbc\"}",
         Answered(), CodeOutcome::SignedOut, ""},
        {"redeemed in raw GBK, no ret",
         "{\"msg\":\"\xb6\xd2\xbb\xbb\xb3\xc9\xb9\xa6\xa3\xac\xc4\xfa\xbb\xf1\xb5\xc3\xc1\xcb\xd2"
         "\xbb\xb4\xce\xb3\xe9\xbd\xb1\xbb\xfa\xbb\xe1\"}",
         Answered(), CodeOutcome::Redeemed, ""},
        // UTF-8 sent raw: the message holds UTF-8 bytes, read as UTF-8 to find the words.
        {"too frequent in raw UTF-8, no ret",
         "{\"msg\":\"\xe6\x82\xa8\xe7\x9a\x84\xe6\x93\x8d\xe4\xbd\x9c\xe8\xbf\x87\xe4\xba\x8e\xe9"
         "\xa2\x91\xe7\xb9\x81\xef\xbc\x8c\xe8\xaf\xb7\"}",
         Answered(), CodeOutcome::TooFrequent, ""},
        {"signed out in raw UTF-8, no ret",
         "{\"msg\":\"\xe8\xaf\xb7\xe5\x85\x88\xe7\x99\xbb\xe5\xbd\x95\"}", Answered(),
         CodeOutcome::SignedOut, ""},
        // Words the table does not know: nothing is claimed about the code.
        {"unknown words with a ret", R"({"ret":5,"msg":"\u6d3b\u52a8\u706b\u7206"})", Answered(),
         CodeOutcome::Unknown, ""},
        // Wording of other services for a session that is gone, or a request too soon.
        {"please sign in, then try", "{\"msg\":\"" + Gbk("请登录后再试") + "\"}", Answered(),
         CodeOutcome::SignedOut, ""},
        {"sign-in expired, refresh", "{\"msg\":\"" + Gbk("登录过期，请刷新页面") + "\"}",
         Answered(), CodeOutcome::SignedOut, ""},
        {"sign-in timed out", "{\"msg\":\"" + Gbk("登录超时") + "\"}", Answered(),
         CodeOutcome::SignedOut, ""},
        {"session invalid", "{\"msg\":\"" + Gbk("会话无效") + "\"}", Answered(),
         CodeOutcome::SignedOut, ""},
        {"system busy", "{\"msg\":\"" + Gbk("系统繁忙，请稍后再试") + "\"}", Answered(),
         CodeOutcome::TooFrequent, ""},
        {"operations too fast", "{\"msg\":\"" + Gbk("操作过快") + "\"}", Answered(),
         CodeOutcome::TooFrequent, ""},
        // A limit of the account, not a used code, though it says "已使用".
        {"daily limit used up", "{\"msg\":\"" + Gbk("今日兑换次数已使用完") + "\"}", Answered(),
         CodeOutcome::LimitReached, ""},
        {"limit reached", "{\"msg\":\"" + Gbk("兑换已达上限") + "\"}", Answered(),
         CodeOutcome::LimitReached, ""},
        {"promo-sim's limit", R"({"ret":105,"msg":"\u4eca\u65e5"})", Answered(),
         CodeOutcome::LimitReached, ""},
        {"ret alone, spaced", "{ \"ret\" : 102 }", Answered(), CodeOutcome::TooFrequent, ""},
        // No answer of a known shape.
        {"empty body", "", Answered(), CodeOutcome::NoAnswer, "空应答"},
        {"an HTML page", "<html><body>busy</body></html>", Answered(), CodeOutcome::NoAnswer,
         "应答无法识别"},
        {"HTTP 500 with a JSON body", R"({"ret":0,"msg":"ok"})", Answered(500),
         CodeOutcome::NoAnswer, "HTTP 500"},
        {"HTTP 404", "<html></html>", Answered(404), CodeOutcome::NoAnswer, "HTTP 404"},
        {"HTTP 429 is too frequent", "", Answered(429), CodeOutcome::TooFrequent, ""},
        {"timed out: the timeout message is no answer", TimeoutMessage(),
         Failed(HttpFailure::TimedOut), CodeOutcome::NoAnswer, "超时 60 秒"},
        {"connection refused", "", Failed(HttpFailure::Refused), CodeOutcome::NoAnswer,
         "连接被拒绝"},
        {"host not resolved", "", Failed(HttpFailure::NotResolved), CodeOutcome::NoAnswer,
         "无法解析主机名"},
        {"closed with no answer", "", Failed(HttpFailure::ClosedWithoutAnswer),
         CodeOutcome::NoAnswer, "连接关闭，没有应答"},
        {"reset", "", Failed(HttpFailure::Reset), CodeOutcome::NoAnswer, "连接被重置"},
        {"certificate not trusted", "", Failed(HttpFailure::CertificateUntrusted),
         CodeOutcome::NoAnswer, "证书不受信任"},
        {"handshake", "", Failed(HttpFailure::TlsHandshake), CodeOutcome::NoAnswer, "TLS 握手失败"},
        {"cancelled", "", Failed(HttpFailure::Cancelled), CodeOutcome::NoAnswer, "已取消"},
        // A request libcurl sent twice: "used" may be the answer to its own first copy.
        {"used, sent twice",
         R"({"ret":103,"msg":"\u8be5\u5e78\u8fd0\u7801\u5df2\u88ab\u4f7f\u7528"})", SentTwice(),
         CodeOutcome::MaybeRedeemed, "请求可能送达两次"},
        {"used in words alone, sent twice", "{\"msg\":\"" + Gbk("该码已经被使用") + "\"}",
         SentTwice(), CodeOutcome::MaybeRedeemed, "请求可能送达两次"},
        {"invalid, sent twice, is still refused", "{\"msg\":\"" + Gbk("幸运码无效") + "\"}",
         SentTwice(), CodeOutcome::Refused, ""},
        {"redeemed, sent twice, is redeemed", R"({"ret":0,"msg":"ok"})", SentTwice(),
         CodeOutcome::Redeemed, ""},
        // The second copy was too soon; the first may have redeemed the code.
        {"too frequent, sent twice, says so", R"({"ret":102,"msg":"x"})", SentTwice(),
         CodeOutcome::TooFrequent, "请求可能送达两次"},
        {"unknown, sent twice, says so", R"({"ret":9,"msg":"x"})", SentTwice(),
         CodeOutcome::Unknown, "请求可能送达两次"},
        {"other failure", "", Failed(HttpFailure::Other), CodeOutcome::NoAnswer, "请求失败"},
    };
    for (const AnswerRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Text message = AnswerMessage(row.answer);
        const ClassifiedAnswer classified = ClassifyRedemption(row.answer, message, row.report);
        EXPECT_EQ(OutcomeName(classified.outcome), OutcomeName(row.outcome));
        EXPECT_EQ(GbkToQString(classified.reason), QString::fromUtf8(row.reason));
    }
}

TEST(CodeOutcomeTest, OutcomeCellNamesTheReasonOfNoAnswer) {
    const struct {
        const char* name;
        ClassifiedAnswer classified;
        const char* cell;
        bool unredeemed;
    } rows[] = {
        {"redeemed", {CodeOutcome::Redeemed, {}}, "兑换成功", false},
        {"refused", {CodeOutcome::Refused, {}}, "已拒绝", false},
        {"too frequent", {CodeOutcome::TooFrequent, {}}, "操作频繁", true},
        {"signed out", {CodeOutcome::SignedOut, {}}, "未登录", true},
        {"region not bound", {CodeOutcome::RegionNotBound, {}}, "未绑定大区", true},
        {"no answer", {CodeOutcome::NoAnswer, Gbk("超时 60 秒")}, "无应答（超时 60 秒）", true},
        {"maybe redeemed",
         {CodeOutcome::MaybeRedeemed, Gbk("请求可能送达两次")},
         "可能已兑换（请求可能送达两次）",
         true},
        {"limit", {CodeOutcome::LimitReached, {}}, "已达上限", true},
        {"unknown", {CodeOutcome::Unknown, {}}, "未知", true},
        {"already redeemed by this account",
         {CodeOutcome::AlreadyRedeemed, {}},
         "此前已兑换",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GbkToQString(OutcomeText(row.classified)), QString::fromUtf8(row.cell));
        EXPECT_EQ(LeavesCodeUnredeemed(row.classified.outcome), row.unredeemed);
        // A resume reads the cell back to the outcome that wrote it.
        EXPECT_EQ(OutcomeOfText(OutcomeText(row.classified)), row.classified.outcome);
    }
}

// Every outcome's word reads back as that outcome alone, with or without a reason: no word is
// another's, nor the start of another's followed by a reason.
TEST(CodeOutcomeTest, EveryOutcomesWordNamesItAlone) {
    for (const OutcomeKind& kind : kOutcomeKinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(OutcomeOfText(OutcomeName(kind.outcome)), kind.outcome);
        EXPECT_EQ(OutcomeOfText(OutcomeText({kind.outcome, Gbk("原因")})), kind.outcome);
    }
    EXPECT_EQ(OutcomeOfText(Gbk("兑换成功了")), std::nullopt);
}

// "Used" to a code whose earlier request (in this window, any run) may have reached the service
// unseen: that request may have redeemed it. Other answers are what they say.
TEST(CodeOutcomeTest, UsedAfterAnEarlierRequestThatMayHaveArrivedMayBeRedeemed) {
    const struct {
        const char* name;
        Bytes answer;
        CodeHistory history;
        CodeOutcome outcome;
        const char* reason;
    } rows[] = {
        {"used after no answer", R"({"ret":103,"msg":"x"})", EarlierRequest::Unanswered,
         CodeOutcome::MaybeRedeemed, "之前的请求无应答"},
        {"used after a request sent twice", R"({"ret":103,"msg":"x"})", EarlierRequest::SentTwice,
         CodeOutcome::MaybeRedeemed, "之前的请求可能送达两次"},
        {"used with nothing before", R"({"ret":103,"msg":"x"})", EarlierRequest::None,
         CodeOutcome::Refused, ""},
        {"invalid after no answer", R"({"ret":104,"msg":"x"})", EarlierRequest::Unanswered,
         CodeOutcome::Refused, ""},
        {"redeemed after a request sent twice", R"({"ret":0,"msg":"x"})", EarlierRequest::SentTwice,
         CodeOutcome::Redeemed, ""},
        // The account's own redemption is known: its "used" is no refusal and no doubt.
        {"used after this account redeemed it",
         R"({"ret":103,"msg":"x"})",
         {EarlierRequest::None, true},
         CodeOutcome::AlreadyRedeemed,
         ""},
        {"used in words after this account redeemed it",
         "{\"msg\":\"" + Gbk("该幸运码已经被使用过了") + "\"}",
         {EarlierRequest::Unanswered, true},
         CodeOutcome::AlreadyRedeemed,
         ""},
        {"invalid after this account redeemed it",
         R"({"ret":104,"msg":"x"})",
         {EarlierRequest::None, true},
         CodeOutcome::Refused,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpFetchReport report;
        report.status = 200;
        const ClassifiedAnswer classified =
            ClassifyRedemption(row.answer, AnswerMessage(row.answer), report, row.history);
        EXPECT_EQ(classified.outcome, row.outcome);
        EXPECT_EQ(GbkToQString(classified.reason), QString::fromUtf8(row.reason));
    }
}

// The wordings services use, each with the row that decides it: the session's words before any
// word of a code, a signed-out ret over every word, a code refused only by words about the code
// or its ret, and the rest unknown.
TEST(CodeOutcomeTest, EachWordingIsDecidedByTheRowOfItsPrinciple) {
    const struct {
        const char* message;  // UTF-8
        std::optional<long> ret;
        const char* rule;  // the deciding row's name; nullptr: none, so unknown
    } rows[] = {
        {"登录状态已过期", 101, "ret: signed out"},
        {"兑换成功", 101, "ret: signed out"},
        {"登录状态已过期", std::nullopt, "the session is gone"},
        {"登录信息已过期", std::nullopt, "the session is gone"},
        {"登陆过期", std::nullopt, "the session is gone"},
        {"会话过期", std::nullopt, "the session is gone"},
        {"skey已过期", -1, "the session is gone"},
        {"skey无效", std::nullopt, "the session is gone"},
        {"登录票据无效", std::nullopt, "the session is gone"},
        {"token已失效", std::nullopt, "the session is gone"},
        {"登陆超时", -1, "the session is gone"},
        {"请登陆后再试", -1, "sign in first"},
        {"您还没有登录，请先登录", std::nullopt, "sign in first"},
        {"您的操作过于频繁，请稍后再试", std::nullopt, "slow down"},
        {"系统繁忙，请稍后再试", 0, "slow down"},
        {"今日兑换次数已使用完", std::nullopt, "limit of the account"},
        {"请先绑定大区", -1, "region not bound"},
        {"您还没有绑定大区", std::nullopt, "region not bound"},
        {"该幸运码已经被使用过了", std::nullopt, "the code is used"},
        {"幸运码无效，请核对后再输入", std::nullopt, "the code is invalid"},
        {"该兑换码不存在", std::nullopt, "the code is invalid"},
        {"CDKEY已过期", std::nullopt, "the code is invalid"},
        {"兑换成功，您获得了一次抽奖机会", std::nullopt, "redeemed in words"},
        {"ok", 0, "ret: redeemed"},
        {"x", 103, "ret: used"},
        {"x", 104, "ret: invalid"},
        {"x", 105, "ret: limit"},
        {"x", 106, "ret: region not bound"},
        // Other codes than the lucky code.
        {"验证码无效", std::nullopt, nullptr},
        {"验证码已过期", std::nullopt, nullptr},
        {"您的密码已过期", std::nullopt, nullptr},
        {"二维码已过期，请刷新", std::nullopt, nullptr},
        {"激活码不存在", -1, nullptr},
        {"验证码无效，幸运码无效", std::nullopt, "the code is invalid"},
        // A success denied, and ret 0 beside an error, are no success.
        {"未能兑换成功", std::nullopt, "success denied"},
        {"没有兑换成功", std::nullopt, "success denied"},
        {"兑换不成功", 0, "success denied"},
        {"参数错误", 0, "an error beside ret 0"},
        {"系统错误", 0, "an error beside ret 0"},
        {"兑换成功", 0, "redeemed in words"},
        // No words about the code, and no ret that says what became of it.
        {"参数错误", -1, nullptr},
        {"系统错误", -1, nullptr},
        {"活动已过期", 7, nullptr},
        {"无效的请求", std::nullopt, nullptr},
        // The state word far from the code's: not a sentence about the code.
        {"幸运码请在活动页面查看，本页面已过期", std::nullopt, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        const OutcomeRule* rule = MatchRule(row.ret, Gbk(row.message));
        if (!row.rule) {
            EXPECT_EQ(rule, nullptr) << rule->name;
            continue;
        }
        ASSERT_NE(rule, nullptr);
        EXPECT_STREQ(rule->name, row.rule);
    }
    // The same words reach the table whether the service wrote GBK or UTF-8.
    EXPECT_STREQ(MatchRule(std::nullopt, "skey\xe5\xb7\xb2\xe8\xbf\x87\xe6\x9c\x9f")->name,
                 "the session is gone");
}

TEST(CodeOutcomeTest, RetIsReadAfterItsKeyOnly) {
    const struct {
        const char* name;
        Text answer;
        // No value means no readable ret. That must stay apart from 0, which is the ret of a
        // redeemed code.
        std::optional<long> ret;
    } rows[] = {
        {"number", R"({"ret":102,"msg":"x"})", 102},
        {"negative", R"({"ret":-1})", -1},
        {"quoted", R"({"ret":"7"})", 7},
        {"blanks around the colon", "{\"ret\" :\t 3}", 3},
        {"key in capitals", R"({"RET":4})", 4},
        {"no key", R"({"msg":"ret 5"})", std::nullopt},
        {"key without a number", R"({"ret":"x"})", std::nullopt},
        {"a longer key is another key", R"({"retry":1})", std::nullopt},
        {"too many digits", R"({"ret":12345678901})", std::nullopt},
        {"past the head", Text(kAnswerHeadBytes, ' ') + R"({"ret":0})", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The key must stand in quotes and match whole, though in either letter case, so "ret 5"
        // inside a message and the key "retry" do not count. Eleven digits give no value instead
        // of an overflow. The last row puts exactly kAnswerHeadBytes blanks before the JSON, so
        // its key begins just past the part that is searched.
        EXPECT_EQ(AnswerRet(row.answer), row.ret);
    }
}

// Every row of the table can decide: none is hidden behind an earlier row.
TEST(CodeOutcomeTest, EveryRuleDecidesSomeAnswer) {
    for (const OutcomeRule& rule : OutcomeRules()) {
        SCOPED_TRACE(rule.name);
        Text message;
        if (!rule.words.empty()) message = Gbk(rule.words.front());
        if (!rule.thenWords.empty()) message += Gbk(rule.thenWords.front());
        const OutcomeRule* decided = MatchRule(rule.ret, message);
        ASSERT_NE(decided, nullptr);
        EXPECT_STREQ(decided->name, rule.name);
    }
}

// What a request leaves in doubt for the code's later "used": a redeemed code nothing.
TEST(CodeOutcomeTest, ARequestLeavesADoubtOnlyWhereItMayHaveArrivedUnseen) {
    const struct {
        const char* name;
        CodeOutcome outcome;
        bool sentTwice;
        EarlierRequest doubt;
    } rows[] = {
        {"no answer", CodeOutcome::NoAnswer, false, EarlierRequest::Unanswered},
        {"too frequent, sent twice", CodeOutcome::TooFrequent, true, EarlierRequest::SentTwice},
        {"no answer, sent twice", CodeOutcome::NoAnswer, true, EarlierRequest::SentTwice},
        {"too frequent", CodeOutcome::TooFrequent, false, EarlierRequest::None},
        {"redeemed, sent twice: one copy redeemed it", CodeOutcome::Redeemed, true,
         EarlierRequest::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MayHaveArrivedUnseen(row.outcome, row.sentTwice), row.doubt);
    }
}

}  // namespace
}  // namespace luckycode
