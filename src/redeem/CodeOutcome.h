// What became of one code a run sent, told from the service's answer by one table of rules.
#pragma once

#include <optional>
#include <vector>

#include "http/HttpFetch.h"
#include "text/Text.h"

namespace luckycode {

enum class CodeOutcome {
    Redeemed,     // the service took the code
    Refused,      // the service said no: invalid, used, expired
    TooFrequent,  // the service asked to slow down
    SignedOut,    // the session is gone
    NoAnswer,     // time-out, connection, TLS or HTTP error, or an answer of no known shape
    // "used" answered to a request that may have reached the service twice, or to a code whose
    // earlier request had no answer: the first may have redeemed it
    MaybeRedeemed,
    LimitReached,  // the account may redeem no more for now: every further code would fail too
    Unknown,       // an answer in words the table does not know: nothing is claimed
};

// The run record's word for `outcome`, GBK: 兑换成功, 已拒绝, 操作频繁, 未登录, 无应答, 可能已兑换,
// 已达上限, 未知.
Text OutcomeName(CodeOutcome outcome);

// True for the outcomes that leave the code not known to be done: all but redeemed and refused.
bool LeavesCodeUnredeemed(CodeOutcome outcome);

// One row of the table: an answer matches when its `ret` equals the row's (when the row gives
// one) and its message holds the row's words (when it gives them). Words are UTF-8 here; they
// are compared with the GBK message the notice box shows.
struct OutcomeRule {
    std::optional<long> ret;
    const char* words;  // nullptr: any message
    CodeOutcome outcome;
    bool saysUsed;  // the code was used already (by this request's twin, perhaps)
};

// The rows in the order they are tried; the first match decides. Rows on words come before
// rows on `ret`, as a service's words say more than its numbers.
const std::vector<OutcomeRule>& OutcomeRules();

// How much of an answer the classification looks at: "ret" comes first in every service seen,
// and a body of megabytes must not be scanned on the window's thread.
constexpr size_t kAnswerHeadBytes = 4096;

// The number after the answer's "ret": key (quoted or not), looked for in its first
// kAnswerHeadBytes; none when there is no such key.
std::optional<long> AnswerRet(const Text& answer);

// The first rule that matches; null when no rule does.
const OutcomeRule* MatchRule(std::optional<long> ret, const Text& message);
// The outcome of the first rule that matches; none when no rule does.
std::optional<CodeOutcome> MatchOutcome(std::optional<long> ret, const Text& message);

struct ClassifiedAnswer {
    CodeOutcome outcome = CodeOutcome::NoAnswer;
    Text reason;  // GBK; why there was no answer ("超时 60 秒", "HTTP 500"), else empty
};

// The outcome of one redemption request. `answer` is the body HttpFetch gave (its first
// kAnswerHeadBytes are enough), `message` the
// message cut out of it (as the notice line shows it), `report` the HTTP layer's account of
// the request. A failed request or an error status is no answer with its reason (status 429
// is too frequent); "used" to a request the HTTP layer may have sent twice, or to a code whose
// `earlierUnanswered` request of the same run had no answer, is maybe redeemed; an answer the
// table does not know is unknown when it has a message or a `ret`, and no answer when it has
// neither.
ClassifiedAnswer ClassifyRedemption(const Bytes& answer, const Text& message,
                                    const HttpFetchReport& report, bool earlierUnanswered = false);

// "兑换成功", or for no answer "无应答（超时 60 秒）": the record's outcome cell, GBK.
Text OutcomeText(const ClassifiedAnswer& classified);

}  // namespace luckycode
