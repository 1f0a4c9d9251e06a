// What became of one code a run sent, told from the service's answer by one table of rules.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "http/HttpFetch.h"
#include "text/Text.h"

namespace luckycode {

// Why a code's earlier request may have reached the service unseen; None: nothing is known.
enum class EarlierRequest { None, Unanswered, SentTwice };

enum class CodeOutcome {
    Redeemed,        // the service took the code
    Refused,         // the service said no: invalid, used, expired
    TooFrequent,     // the service asked to slow down
    SignedOut,       // the session is gone
    RegionNotBound,  // the account has not bound its game region yet
    NoAnswer,        // time-out, connection, TLS or HTTP error, or an answer of no known shape
    // "used" answered to a request that may have reached the service twice, or to a code whose
    // earlier request had no answer: the first may have redeemed it
    MaybeRedeemed,
    LimitReached,  // the account may redeem no more for now: every further code would fail too
    // "used" for a code the account of this request redeemed earlier, as the record tells
    AlreadyRedeemed,
    Unknown,  // an answer in words the table does not know: nothing is claimed; stays last
};

inline constexpr size_t kOutcomeCount = size_t(CodeOutcome::Unknown) + 1;

// What each outcome is, stated once: its word in the record, whether it leaves the code done,
// and its figure in a run's end line.
struct OutcomeKind {
    CodeOutcome outcome;
    const char* name;  // the record's word, UTF-8
    // Known done: not copied by "复制未兑换的码", not sent again, "成功"/"已拒绝" in the end line.
    bool done;
    // Its own figure in the end line ("可能已兑换 1"); null: counted among "未兑换" (or, for a
    // done outcome, nowhere but the total)
    const char* endLineWord;
    bool shownWhenNone;  // the figure stands even at 0
};

// One row per outcome, in the enum's order.
inline constexpr std::array<OutcomeKind, kOutcomeCount> kOutcomeKinds = {{
    {CodeOutcome::Redeemed, "兑换成功", true, "成功", true},
    {CodeOutcome::Refused, "已拒绝", true, "已拒绝", true},
    {CodeOutcome::TooFrequent, "操作频繁", false, nullptr, false},
    {CodeOutcome::SignedOut, "未登录", false, nullptr, false},
    {CodeOutcome::RegionNotBound, "未绑定大区", false, nullptr, false},
    {CodeOutcome::NoAnswer, "无应答", false, nullptr, false},
    {CodeOutcome::MaybeRedeemed, "可能已兑换", false, "可能已兑换", false},
    {CodeOutcome::LimitReached, "已达上限", false, nullptr, false},
    {CodeOutcome::AlreadyRedeemed, "此前已兑换", true, "此前已兑换", false},
    {CodeOutcome::Unknown, "未知", false, nullptr, false},
}};

constexpr bool EveryOutcomeInItsRow() {
    for (size_t i = 0; i < kOutcomeKinds.size(); ++i)
        if (kOutcomeKinds[i].outcome != CodeOutcome(i) || !kOutcomeKinds[i].name) return false;
    return true;
}
// An outcome added to the enum without its row, or a row out of place, stops the build here.
static_assert(EveryOutcomeInItsRow(), "kOutcomeKinds has one row per CodeOutcome, in order");

constexpr const OutcomeKind& KindOf(CodeOutcome outcome) {
    return kOutcomeKinds[size_t(outcome)];
}

// The run record's word for `outcome`, GBK: 兑换成功, 已拒绝, 操作频繁, 未登录, 未绑定大区, 无应答,
// 可能已兑换, 已达上限, 未知.
Text OutcomeName(CodeOutcome outcome);

// True for the outcomes that leave the code not known to be done: those whose row says so.
// The one definition of done: the run's end line and "复制未兑换的码" both read it.
constexpr bool LeavesCodeUnredeemed(CodeOutcome outcome) {
    return !KindOf(outcome).done;
}

// How many codes of a run ended in each outcome, and how many were never sent.
struct OutcomeTally {
    std::array<size_t, kOutcomeCount> counts{};
    size_t notSent = 0;

    void Add(std::optional<CodeOutcome> outcome) {
        if (outcome)
            ++counts[size_t(*outcome)];
        else
            ++notSent;
    }
    size_t Of(CodeOutcome outcome) const { return counts[size_t(outcome)]; }
    // The codes not known to be done: never sent, or ended in an outcome that leaves them so.
    size_t NotDone() const {
        size_t notDone = notSent;
        for (const OutcomeKind& kind : kOutcomeKinds)
            if (!kind.done) notDone += Of(kind.outcome);
        return notDone;
    }
};

// The outcome whose OutcomeName a record's outcome cell starts with ("无应答（超时 60 秒）" is no
// answer); none for a text that starts with no outcome's name.
std::optional<CodeOutcome> OutcomeOfText(const Text& text);

// One row of the table: an answer matches when its `ret` equals the row's (when the row gives
// one) and its message holds one of `words` (when it gives any), followed within
// kWordsApartBytes by one of `thenWords` when the row gives those ("登录" … "过期" in
// "登录状态已过期"). Words are UTF-8 here and compared with the message letter case included;
// they are found in GBK and in UTF-8 messages alike.
struct OutcomeRule {
    const char* name;  // what the row stands for, as its tests name it
    std::optional<long> ret;
    std::vector<const char*> words;
    std::vector<const char*> thenWords;
    CodeOutcome outcome;
    bool saysUsed = false;  // the code was used already (by this request's twin, perhaps)
};

// At most this many bytes (four Chinese characters) between a row's word and its then-word.
constexpr int kWordsApartBytes = 8;

// The rows in the order they are tried; the first match decides. The order is the principle:
// a `ret` that says signed out is never overridden; words about the session come before any
// words about a code; a code is refused only by words about the code (used, invalid, does not
// exist, expired; 验证码, 密码, 二维码 and 激活码 are other codes) or a `ret` that says so; a
// negation before 成功 is never success, nor is `ret` 0 beside words of an error; what no row
// knows is unknown.
const std::vector<OutcomeRule>& OutcomeRules();

// The first rule that matches; null when no rule does.
const OutcomeRule* MatchRule(std::optional<long> ret, const Text& message);
// The outcome of the first rule that matches; none when no rule does.
std::optional<CodeOutcome> MatchOutcome(std::optional<long> ret, const Text& message);

// What the record knows of a code when its answer is read.
struct CodeHistory {
    EarlierRequest earlier = EarlierRequest::None;
    bool redeemedHere = false;  // the account this request went to redeemed the code before

    CodeHistory() = default;
    CodeHistory(EarlierRequest why) : earlier(why) {}  // NOLINT: a doubt alone is a history
    CodeHistory(EarlierRequest why, bool redeemed) : earlier(why), redeemedHere(redeemed) {}
};

struct ClassifiedAnswer {
    CodeOutcome outcome = CodeOutcome::NoAnswer;
    Text reason;  // GBK; why there was no answer ("超时 60 秒", "HTTP 500"), else empty
};

// The outcome of one redemption request. `answer` is the body HttpFetch gave (its first
// kAnswerHeadBytes are enough), `message` the message cut out of it (as the notice line shows
// it), `report` the HTTP layer's account of the request. A failed request or an error status
// is no answer with its reason (status 429 is too frequent); "used" to a request the HTTP layer
// may have sent twice, or to a code with an earlier request that may have reached the service
// unseen, is maybe redeemed, and to a code the request's account redeemed before (`history`)
// already redeemed; an answer the table does not know is unknown when it has
// a message or a `ret`, and no answer when it has neither. A request that may have been sent
// twice names that as the reason of any outcome that leaves the code unredeemed.
ClassifiedAnswer ClassifyRedemption(const Bytes& answer, const Text& message,
                                    const HttpFetchReport& report, CodeHistory history = {});

// Why a request of `outcome` may have reached the service unseen: it may have been sent twice,
// or it had no answer; None when its answer says what became of it, and always for a redeemed
// code, which one of the copies redeemed.
EarlierRequest MayHaveArrivedUnseen(CodeOutcome outcome, bool sentTwice);

// "兑换成功", or for no answer "无应答（超时 60 秒）": the record's outcome cell, GBK.
Text OutcomeText(const ClassifiedAnswer& classified);

}  // namespace luckycode
