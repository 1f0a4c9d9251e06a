// What became of one code a run sent, told from the service's answer by one table of rules.
#include "redeem/CodeOutcome.h"

#include <QString>
#include <cctype>
#include <cstdlib>

#include "text/CodePages.h"

namespace luckycode {

namespace {

Text Gbk(const char* utf8) {
    return QStringToGbk(QString::fromUtf8(utf8));
}

bool Contains(const Text& text, const Text& words) {
    return !words.empty() && FindText(text, words) > 0;
}

}  // namespace

Text OutcomeName(CodeOutcome outcome) {
    switch (outcome) {
        case CodeOutcome::Redeemed:
            return Gbk("兑换成功");
        case CodeOutcome::Refused:
            return Gbk("已拒绝");
        case CodeOutcome::TooFrequent:
            return Gbk("操作频繁");
        case CodeOutcome::SignedOut:
            return Gbk("未登录");
        case CodeOutcome::NoAnswer:
            return Gbk("无应答");
        case CodeOutcome::MaybeRedeemed:
            return Gbk("可能已兑换");
        case CodeOutcome::LimitReached:
            return Gbk("已达上限");
        case CodeOutcome::Unknown:
            return Gbk("未知");
    }
    return {};
}

bool LeavesCodeUnredeemed(CodeOutcome outcome) {
    return outcome != CodeOutcome::Redeemed && outcome != CodeOutcome::Refused;
}

const std::vector<OutcomeRule>& OutcomeRules() {
    using O = CodeOutcome;
    static const std::vector<OutcomeRule> rules = {
        // Slow down: "您的操作过于频繁，请稍后再试", "请求太快".
        {std::nullopt, "频繁", O::TooFrequent, false},
        {std::nullopt, "太快", O::TooFrequent, false},
        {std::nullopt, "过快", O::TooFrequent, false},  // 操作过快
        {std::nullopt, "繁忙", O::TooFrequent, false},  // 系统繁忙，请稍后再试
        // Signed out, also in the common misspelling 登陆; before "过期" of a code.
        {std::nullopt, "未登录", O::SignedOut, false},
        {std::nullopt, "没有登录", O::SignedOut, false},
        {std::nullopt, "请先登录", O::SignedOut, false},
        {std::nullopt, "请登录", O::SignedOut, false},  // 请登录后再试
        {std::nullopt, "登录过期", O::SignedOut, false},
        {std::nullopt, "登录超时", O::SignedOut, false},
        {std::nullopt, "会话无效", O::SignedOut, false},
        {std::nullopt, "重新登录", O::SignedOut, false},
        {std::nullopt, "登录已", O::SignedOut, false},  // 登录已失效, 登录已过期, 登录已超时
        {std::nullopt, "登录态", O::SignedOut, false},
        {std::nullopt, "登录无效", O::SignedOut, false},
        {std::nullopt, "登录失效", O::SignedOut, false},
        {std::nullopt, "会话已", O::SignedOut, false},  // 会话已过期
        {std::nullopt, "未登陆", O::SignedOut, false},
        {std::nullopt, "请先登陆", O::SignedOut, false},
        {std::nullopt, "重新登陆", O::SignedOut, false},
        // A daily or account limit; before "已使用", which "今日兑换次数已使用完" holds.
        {std::nullopt, "次数已用完", O::LimitReached, false},
        {std::nullopt, "次数已使用完", O::LimitReached, false},
        {std::nullopt, "已达上限", O::LimitReached, false},
        {std::nullopt, "达到上限", O::LimitReached, false},
        // The service said no to the code.
        {std::nullopt, "已经被使用", O::Refused, true},
        {std::nullopt, "已被使用", O::Refused, true},
        {std::nullopt, "已使用", O::Refused, true},
        {std::nullopt, "无效", O::Refused, false},
        {std::nullopt, "不存在", O::Refused, false},
        {std::nullopt, "过期", O::Refused, false},
        {std::nullopt, "参数错误", O::Refused, false},
        {std::nullopt, "兑换成功", O::Redeemed, false},
        // The numbers promo-sim answers with.
        {0, nullptr, O::Redeemed, false},
        {101, nullptr, O::SignedOut, false},
        {102, nullptr, O::TooFrequent, false},
        {103, nullptr, O::Refused, true},  // used
        {104, nullptr, O::Refused, false},
        {105, nullptr, O::LimitReached, false},
        {-1, nullptr, O::Refused, false},
    };
    return rules;
}

std::optional<long> AnswerRet(const Text& answer) {
    const Text head = answer.substr(0, kAnswerHeadBytes);
    const int key = FindText(head, "\"ret\"", 1, true);
    if (key < 0) return std::nullopt;
    size_t at = size_t(key) - 1 + 5;
    auto skipBlanks = [&] {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t')) ++at;
    };
    skipBlanks();
    if (at >= head.size() || head[at] != ':') return std::nullopt;
    ++at;
    skipBlanks();
    if (at < head.size() && head[at] == '"') ++at;
    const size_t start = at;
    if (at < head.size() && head[at] == '-') ++at;
    const size_t digits = at;
    while (at < head.size() && std::isdigit(static_cast<unsigned char>(head[at]))) ++at;
    if (at == digits || at - digits > 9) return std::nullopt;
    return std::strtol(head.c_str() + start, nullptr, 10);
}

const OutcomeRule* MatchRule(std::optional<long> ret, const Text& message) {
    // The words in GBK, once; a service that sends raw UTF-8 is read as UTF-8 too.
    static const std::vector<Text> words = [] {
        std::vector<Text> gbk;
        for (const OutcomeRule& rule : OutcomeRules())
            gbk.push_back(rule.words ? Gbk(rule.words) : Text());
        return gbk;
    }();
    const Text asUtf8 = Utf8ToAnsi(message);
    const std::vector<OutcomeRule>& rules = OutcomeRules();
    for (size_t i = 0; i < rules.size(); ++i) {
        const OutcomeRule& rule = rules[i];
        if (rule.ret && rule.ret != ret) continue;
        if (rule.words && !Contains(message, words[i]) && !Contains(asUtf8, words[i])) continue;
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
                                    const HttpFetchReport& report, bool earlierUnanswered) {
    if (report.status == 429) return {CodeOutcome::TooFrequent, {}};
    if (report.failure != HttpFailure::None) return {CodeOutcome::NoAnswer, FailureWords(report)};
    const Text body = AsText(answer);
    const std::optional<long> ret = AnswerRet(body);
    if (const OutcomeRule* rule = MatchRule(ret, message)) {
        // "Used" to a request that may have reached the service twice: the first may have
        // been the one that used it.
        if (rule->saysUsed && report.mayHaveBeenSentTwice)
            return {CodeOutcome::MaybeRedeemed, Gbk("请求可能送达两次")};
        // Its earlier request may have reached the service and redeemed it unseen.
        if (rule->saysUsed && earlierUnanswered)
            return {CodeOutcome::MaybeRedeemed, Gbk("之前的请求无应答")};
        return {rule->outcome, {}};
    }
    // Words the table does not know say nothing sure about the code.
    if (ret || !message.empty()) return {CodeOutcome::Unknown, {}};
    return {CodeOutcome::NoAnswer, body.empty() ? Gbk("空应答") : Gbk("应答无法识别")};
}

Text OutcomeText(const ClassifiedAnswer& classified) {
    const Text name = OutcomeName(classified.outcome);
    if (classified.reason.empty()) return name;
    return name + Gbk("（") + classified.reason + Gbk("）");
}

}  // namespace luckycode
