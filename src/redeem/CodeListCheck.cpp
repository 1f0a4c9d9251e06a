// The check of a code list before a run that retries: blanks, empty lines and repeats.
#include "redeem/CodeListCheck.h"

#include <QString>
#include <QStringList>
#include <unordered_set>

#include "text/CodePages.h"
#include "text/PastedCodes.h"

namespace luckycode {

namespace {

// The lines unlike a code that are named one by one, and how much of each is shown.
constexpr size_t kUnlikeLinesNamed = 5;
constexpr qsizetype kUnlikeTextShown = 20;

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
        const int line = int(&item - items.data()) + 1;
        if (code.empty()) {
            ++checked.empty;
        } else if (!HasCodeShape(GbkToQString(code))) {
            checked.unlikeCodes.emplace_back(line, item);
        } else if (!seen.insert(code).second) {
            ++checked.repeated;
        } else {
            checked.codes.push_back(std::move(code));
        }
    }
    return checked;
}

CheckedCodeList PlainCodeList(const std::vector<Text>& lines) {
    CheckedCodeList checked;
    checked.codes = lines;
    checked.unlikeCodesSent = true;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && !HasCodeShape(GbkToQString(lines[i])))
            checked.unlikeCodes.emplace_back(int(i) + 1, lines[i]);
    return checked;
}

Text DroppedLinesNotice(const CheckedCodeList& checked) {
    const int unlike = checked.unlikeCodesSent ? 0 : int(checked.unlikeCodes.size());
    const int dropped = checked.repeated + checked.empty + unlike;
    Text lines;
    if (dropped > 0) {
        QStringList why;
        if (checked.repeated > 0) why << QStringLiteral("%1 个重复").arg(checked.repeated);
        if (checked.empty > 0) why << QStringLiteral("%1 个空行").arg(checked.empty);
        if (unlike > 0) why << QStringLiteral("%1 个不像幸运码").arg(unlike);
        lines += Gbk(QStringLiteral("跳过 %1 行：%2").arg(dropped).arg(why.join(u'，'))) + "\r\n";
    }
    for (size_t i = 0; i < checked.unlikeCodes.size() && i < kUnlikeLinesNamed; ++i) {
        const auto& [line, text] = checked.unlikeCodes[i];
        QString shown = GbkToQString(text);
        if (shown.size() > kUnlikeTextShown) shown = shown.left(kUnlikeTextShown) + u'…';
        lines += Gbk(QStringLiteral("第 %1 行不像幸运码：%2").arg(line).arg(shown)) + "\r\n";
    }
    if (checked.unlikeCodes.size() > kUnlikeLinesNamed)
        lines += Gbk(QStringLiteral("另有 %1 行不像幸运码")
                         .arg(checked.unlikeCodes.size() - kUnlikeLinesNamed)) +
                 "\r\n";
    if (checked.doneBefore > 0)
        lines += Gbk(QStringLiteral("跳过 %1 个本帐号已兑换的码").arg(checked.doneBefore)) + "\r\n";
    return lines;
}

}  // namespace luckycode
