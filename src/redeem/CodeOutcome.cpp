// What became of one code a run sent, told from the service's answer by one table of rules.
#include "redeem/CodeOutcome.h"

#include "text/AnswerText.h"
#include "text/CodePages.h"

namespace luckycode {

namespace {

// Codes that are not the lucky code: "码" inside their names says nothing about it.
const std::vector<Text>& OtherCodes() {
    static const std::vector<Text> names = {Gbk("验证码"), Gbk("密码"), Gbk("二维码"),
                                            Gbk("激活码")};
    return names;
}

// Whether the occurrence of `word` at the 1-based `at` of `text` ends another code's name.
bool InOtherCode(const Text& text, int at, const Text& word) {
    for (const Text& other : OtherCodes()) {
        if (other.size() <= word.size() ||
            other.compare(other.size() - word.size(), word.size(), word) != 0)
            continue;
        const int start = at - int(other.size() - word.size());
        if (start >= 1 && text.compare(size_t(start - 1), other.size(), other) == 0) return true;
    }
    return false;
}

bool Contains(const Text& text, const Text& word) {
    if (word.empty()) return false;
    for (int at = FindText(text, word); at > 0; at = FindText(text, word, at + int(word.size())))
        if (!InOtherCode(text, at, word)) return true;
    return false;
}

// One of `then` begins at most kWordsApartBytes after an occurrence of `first`.
bool FollowedBy(const Text& text, const Text& first, const std::vector<Text>& then) {
    const int length = int(first.size());
    for (int at = FindText(text, first); at > 0; at = FindText(text, first, at + length)) {
        if (InOtherCode(text, at, first)) continue;
        for (const Text& word : then) {
            const int found = FindText(text, word, at + length);
            if (found > 0 && found - (at + length) <= kWordsApartBytes) return true;
        }
    }
    return false;
}

// The answer may be to the request's second copy: an outcome that leaves the code to be sent
// again says so, as the code's next "used" will be read in that light.
ClassifiedAnswer SentTwiceNoted(ClassifiedAnswer classified, const HttpFetchReport& report) {
    if (report.mayHaveBeenSentTwice && LeavesCodeUnredeemed(classified.outcome))
        classified.reason = Gbk("请求可能送达两次");
    return classified;
}

}  // namespace

Text OutcomeName(CodeOutcome outcome) {
    return Gbk(KindOf(outcome).name);
}

std::optional<CodeOutcome> OutcomeOfText(const Text& text) {
    static const std::vector<Text> names = [] {
        std::vector<Text> all;
        for (const OutcomeKind& kind : kOutcomeKinds) all.push_back(Gbk(kind.name));
        return all;
    }();
    static const Text bracket = Gbk("（");
    for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i] || text.rfind(names[i] + bracket, 0) == 0)
            return kOutcomeKinds[i].outcome;
    return std::nullopt;
}

const std::vector<OutcomeRule>& OutcomeRules() {
    using O = CodeOutcome;
    // The session's own words, in the common misspelling 登陆 too.
    static const std::vector<const char*> session = {"登录", "登陆",  "会话", "skey",
                                                     "票据", "token", "Token"};
    static const std::vector<const char*> gone = {"过期", "失效", "无效", "超时"};
    static const std::vector<OutcomeRule> rules = {
        {"ret: signed out", 101, {}, {}, O::SignedOut},
        // 登录状态已过期, skey无效, 登录票据无效, 会话超时: before "过期" or "无效" of a code.
        {"the session is gone", std::nullopt, session, gone, O::SignedOut},
        {"sign in first",
         std::nullopt,
         {"未登录", "未登陆", "没有登录", "没有登陆", "请登录", "请登陆", "请先登录", "请先登陆",
          "重新登录", "重新登陆", "登录态"},
         {},
         O::SignedOut},
        // 您的操作过于频繁，请稍后再试; 请求太快; 操作过快; 系统繁忙，请稍后再试.
        {"slow down", std::nullopt, {"频繁", "太快", "过快", "繁忙"}, {}, O::TooFrequent},
        // A daily or account limit; before "已使用", which "今日兑换次数已使用完" holds.
        {"limit of the account",
         std::nullopt,
         {"次数已用完", "次数已使用完", "已达上限", "达到上限"},
         {},
         O::LimitReached},
        // The game region is chosen on the page: the "绑定大区" button is there for it.
        {"region not bound",
         std::nullopt,
         {"请先绑定", "请绑定", "未绑定", "没有绑定", "没绑定", "尚未绑定", "还未绑定", "还没绑定"},
         {},
         O::RegionNotBound},
        {"the code is used",
         std::nullopt,
         {"已经被使用", "已被使用", "已使用"},
         {},
         O::Refused,
         true},
        // 幸运码无效, 该码不存在, 兑换码已过期: words about the code, not 参数错误 or 活动已过期,
        // nor about another code (验证码无效, 密码已过期).
        {"the code is invalid",
         std::nullopt,
         {"码", "CDK", "cdk"},
         {"无效", "不存在", "过期"},
         O::Refused},
        // 未能兑换成功, 没有兑换成功, 兑换不成功: success denied is no success.
        {"success denied", std::nullopt, {"未", "没有", "不", "失败"}, {"成功"}, O::Unknown},
        {"redeemed in words", std::nullopt, {"兑换成功"}, {}, O::Redeemed},
        // 参数错误 or 系统错误 with ret 0: the number alone does not say the code went through.
        {"an error beside ret 0", 0, {"错误", "失败", "异常"}, {}, O::Unknown},
        // The numbers promo-sim answers with.
        {"ret: redeemed", 0, {}, {}, O::Redeemed},
        {"ret: too frequent", 102, {}, {}, O::TooFrequent},
        {"ret: used", 103, {}, {}, O::Refused, true},
        {"ret: invalid", 104, {}, {}, O::Refused},
        {"ret: limit", 105, {}, {}, O::LimitReached},
        {"ret: region not bound", 106, {}, {}, O::RegionNotBound},
    };
    return rules;
}

const OutcomeRule* MatchRule(std::optional<long> ret, const Text& message) {
    // Each row's words in GBK, once.
    using GbkWords = std::vector<Text>;
    static const std::vector<std::pair<GbkWords, GbkWords>> words = [] {
        const auto gbk = [](const std::vector<const char*>& utf8) {
            GbkWords converted;
            for (const char* word : utf8) converted.push_back(Gbk(word));
            return converted;
        };
        std::vector<std::pair<GbkWords, GbkWords>> rows;
        for (const OutcomeRule& rule : OutcomeRules())
            rows.emplace_back(gbk(rule.words), gbk(rule.thenWords));
        return rows;
    }();
    // A service that sends raw UTF-8 is read as UTF-8 too.
    const Text asUtf8 = Utf8ToAnsi(message);
    const auto holds = [&](const GbkWords& any, const GbkWords& then) {
        if (any.empty()) return true;
        for (const Text& word : any) {
            for (const Text* text : {&message, &asUtf8}) {
                if (then.empty() ? Contains(*text, word) : FollowedBy(*text, word, then))
                    return true;
            }
        }
        return false;
    };
    const std::vector<OutcomeRule>& rules = OutcomeRules();
    for (size_t i = 0; i < rules.size(); ++i) {
        const OutcomeRule& rule = rules[i];
        if (rule.ret && rule.ret != ret) continue;
        if (!holds(words[i].first, words[i].second)) continue;
        return &rule;
    }
    return nullptr;
}

std::optional<CodeOutcome> MatchOutcome(std::optional<long> ret, const Text& message) {
    const OutcomeRule* rule = MatchRule(ret, message);
    if (!rule) return std::nullopt;
    return rule->outcome;
}

ClassifiedAnswer ClassifyRedemption(const Bytes& answer, const Text& message,
                                    const HttpFetchReport& report, CodeHistory history) {
    const EarlierRequest earlier = history.earlier;
    if (report.status == 429) return SentTwiceNoted({CodeOutcome::TooFrequent, {}}, report);
    if (report.failure != HttpFailure::None) return {CodeOutcome::NoAnswer, FailureWords(report)};
    const Text body = AsText(answer);
    const std::optional<long> ret = AnswerRet(body);
    if (const OutcomeRule* rule = MatchRule(ret, message)) {
        // What this account did before is known: its own redemption used the code.
        if (rule->saysUsed && history.redeemedHere) return {CodeOutcome::AlreadyRedeemed, {}};
        // "Used" to a request that may have reached the service twice: the first may have
        // been the one that used it.
        if (rule->saysUsed && report.mayHaveBeenSentTwice)
            return {CodeOutcome::MaybeRedeemed, Gbk("请求可能送达两次")};
        // Its earlier request may have reached the service and redeemed it unseen.
        if (rule->saysUsed && earlier == EarlierRequest::Unanswered)
            return {CodeOutcome::MaybeRedeemed, Gbk("之前的请求无应答")};
        if (rule->saysUsed && earlier == EarlierRequest::SentTwice)
            return {CodeOutcome::MaybeRedeemed, Gbk("之前的请求可能送达两次")};
        return SentTwiceNoted({rule->outcome, {}}, report);
    }
    // Words the table does not know say nothing sure about the code.
    if (ret || !message.empty()) return SentTwiceNoted({CodeOutcome::Unknown, {}}, report);
    return {CodeOutcome::NoAnswer, body.empty() ? Gbk("空应答") : Gbk("应答无法识别")};
}

EarlierRequest MayHaveArrivedUnseen(CodeOutcome outcome, bool sentTwice) {
    if (outcome == CodeOutcome::Redeemed) return EarlierRequest::None;
    if (sentTwice) return EarlierRequest::SentTwice;
    if (outcome == CodeOutcome::NoAnswer) return EarlierRequest::Unanswered;
    return EarlierRequest::None;
}

Text OutcomeText(const ClassifiedAnswer& classified) {
    const Text name = OutcomeName(classified.outcome);
    if (classified.reason.empty()) return name;
    return name + Gbk("（") + classified.reason + Gbk("）");
}

}  // namespace luckycode
