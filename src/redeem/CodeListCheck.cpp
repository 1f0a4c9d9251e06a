// The check of a code list before a run that retries: blanks, empty lines and repeats.
#include "redeem/CodeListCheck.h"

#include <QString>
#include <QStringList>
#include <unordered_set>

#include "text/CodePages.h"

namespace luckycode {

namespace {

Text TrimCode(const Text& item) {
    Text text = item;
    // TrimBlanks takes the spaces; tabs may stand between them.
    for (;;) {
        Text trimmed = TrimBlanks(text);
        while (!trimmed.empty() && trimmed.front() == '\t') trimmed.erase(0, 1);
        // A tab is never the second byte of a GBK character.
        while (!trimmed.empty() && trimmed.back() == '\t') trimmed.pop_back();
        if (trimmed == text) return text;
        text = trimmed;
    }
}

}  // namespace

CheckedCodeList CheckCodeList(const std::vector<Text>& items) {
    CheckedCodeList checked;
    std::unordered_set<Text> seen;
    for (const Text& item : items) {
        Text code = TrimCode(item);
        if (code.empty()) {
            ++checked.empty;
        } else if (!seen.insert(code).second) {
            ++checked.repeated;
        } else {
            checked.codes.push_back(std::move(code));
        }
    }
    return checked;
}

Text DroppedLinesNotice(const CheckedCodeList& checked) {
    const int dropped = checked.repeated + checked.empty;
    if (dropped == 0) return {};
    QStringList why;
    if (checked.repeated > 0) why << QStringLiteral("%1 个重复").arg(checked.repeated);
    if (checked.empty > 0) why << QStringLiteral("%1 个空行").arg(checked.empty);
    return Gbk(QStringLiteral("跳过 %1 行：%2").arg(dropped).arg(why.join(u'，'))) + "\r\n";
}

}  // namespace luckycode
