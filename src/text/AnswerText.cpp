// What every answer of the service says in words: its message and its "ret" number.
#include "text/AnswerText.h"

#include <cctype>
#include <cstdlib>

#include "text/DelimitedText.h"
#include "text/JsUnescape.h"

namespace luckycode {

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

Text AnswerMessage(Bytes answer) {
    return TextBetween(JsUnescape(AsText(std::move(answer))), "msg\":\"", "\"");
}

}  // namespace luckycode
