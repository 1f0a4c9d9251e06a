// Tests of the packed line store behind the notice box.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/NoticeLines.h"

namespace luckycode {
namespace {

// The plain model: the text is one string and CR LF breaks it into lines.
std::vector<Text> ModelLines(const Text& whole) {
    // A text without CR LF gives one line, and a text that ends in CR LF gives an empty last line:
    // "ok\r\n" becomes "ok" and "". The list is therefore never empty, even for an empty text.
    std::vector<Text> lines;
    size_t start = 0;
    for (size_t at = whole.find("\r\n"); at != Text::npos; at = whole.find("\r\n", start)) {
        lines.push_back(whole.substr(start, at - start));
        // Skips both bytes of the line end. A CR that no LF follows stays in its line: "a\r\r\nb"
        // gives "a\r" and "b".
        start = at + 2;
    }
    // start may equal whole.size() here, which substr accepts and answers with an empty string.
    lines.push_back(whole.substr(start));
    return lines;
}

// Undoes ModelLines: CR LF goes between lines and not after the last, so {"ok", ""} gives "ok\r\n"
// back.
Text ModelJoin(const std::vector<Text>& lines) {
    Text whole;
    for (size_t i = 0; i < lines.size(); ++i) whole += (i ? "\r\n" : "") + lines[i];
    return whole;
}

// The line count is compared first, so the loop asks the store only for lines it says it has. An
// ASSERT here returns from this helper alone; the calling test runs on unless it checks for that.
void ExpectSame(const NoticeLines& store, const Text& whole) {
    const std::vector<Text> lines = ModelLines(whole);
    ASSERT_EQ(store.LineCount(), lines.size());
    ASSERT_EQ(store.WholeText(), whole);
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(store.Line(i), lines[i]) << "line " << i;
}

TEST(NoticeLines, AppendKeepsStringSemantics) {
    struct Case {
        const char* name;
        std::vector<Text> appends;
        std::vector<Text> lines;
    };
    // A fresh store counts as one empty line, as the model does for an empty text. The case split
    // over two appends needs the store to find a line end whose CR was already stored when the LF
    // came.
    const Case cases[] = {
        {"nothing", {}, {""}},
        {"one notice line", {"ok\r\n"}, {"ok", ""}},
        {"pieces join", {"no line end", "\r\n", "next\r\n"}, {"no line end", "next", ""}},
        {"bare LF and CR stay in the line", {"a\nb\rc\r\n"}, {"a\nb\rc", ""}},
        {"CR then LF across two appends", {"a\r", "\nb"}, {"a", "b"}},
        {"CR CR LF", {"a\r\r\nb"}, {"a\r", "b"}},
        {"GBK bytes", {"\xB6\xD2\xBB\xBB\r\n"}, {"\xB6\xD2\xBB\xBB", ""}},
        {"empty lines", {"\r\n\r\n"}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeLines store;
        for (const Text& text : c.appends) store.Append(text);
        ASSERT_EQ(store.LineCount(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(store.Line(i), c.lines[i]);
    }
}

// Many lines, so that most of them sit in packed blocks, then changes anywhere: the store
// must read back as the plain string does after the same changes.
TEST(NoticeLines, ChangesAnywhereMatchThePlainString) {
    // The fixed seed repeats the same draws in each run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 random(7);
    // Lone "\r" and "\n" can meet as neighbours and form a line end that neither piece holds. The
    // 40000 byte piece brings in lines far longer than the others.
    const std::vector<Text> pieces = {"\xB6\xD2\xBB\xBB\xB3\xC9\xB9\xA6",  // 兑换成功
                                      "code used",
                                      "",
                                      "\r",
                                      "\n",
                                      "x\r\ny",
                                      "\r\n",
                                      std::string(40000, 'w')};
    const auto piece = [&] { return pieces[random() % pieces.size()]; };
    NoticeLines store;
    Text whole;
    for (int i = 0; i < 3000; ++i) {
        const Text text = piece() + "\r\n";
        store.Append(text);
        whole += text;
    }
    ExpectSame(store, whole);

    for (int round = 0; round < 300; ++round) {
        // Split afresh in each round, because an append may have continued the last line or
        // completed a line end in it.
        std::vector<Text> lines = ModelLines(whole);
        if (round % 3 == 0) {
            const Text text = piece() + piece();
            store.Append(text);
            whole += text;
        } else {
            // first may be one past the last line. The limit below is then 1 and count is 0, so
            // the text is inserted at the end.
            const size_t first = random() % (lines.size() + 1);
            // The + 1 lets the range reach the last line. With 10 lines and first 8, the limit is
            // min(300, 3) = 3, so count is 0, 1 or 2.
            const size_t count = random() % std::min<size_t>(300, lines.size() - first + 1);
            const Text text = piece() + piece() + piece();
            store.ReplaceLines(first, count, text);
            lines.erase(lines.begin() + ptrdiff_t(first), lines.begin() + ptrdiff_t(first + count));
            // Even an empty text counts as one line, so ReplaceLines with "" must leave an empty
            // line in place of the removed ones.
            const std::vector<Text> added = ModelLines(text);
            lines.insert(lines.begin() + ptrdiff_t(first), added.begin(), added.end());
            whole = ModelJoin(lines);
        }
        ASSERT_EQ(store.WholeText(), whole) << "round " << round;
        if (round % 10 == 0) {
            // Without this wrapper a failed ASSERT inside ExpectSame would end only the helper,
            // and later rounds would go on with a store that already differs.
            ASSERT_NO_FATAL_FAILURE(ExpectSame(store, whole)) << "round " << round;
        }
    }
    store.ReplaceLines(0, store.LineCount(), "");
    ExpectSame(store, "");
}

TEST(NoticeLines, SetWholeTextReplacesEverything) {
    NoticeLines store;
    // More old lines than new ones, so an old line left behind would show in the count or the
    // text.
    for (int i = 0; i < 500; ++i) store.Append("old\r\n");
    Text whole;
    for (int i = 0; i < 300; ++i) whole += "line " + std::to_string(i) + "\r\n";
    store.SetWholeText(whole);
    ExpectSame(store, whole);
    store.SetWholeText("");
    ExpectSame(store, "");
}

// A run's notices are short lines much alike: packed they take a small part of their text.
TEST(NoticeLines, RunOfAlikeLinesIsHeldInLessThanItsText) {
    NoticeLines store;
    Text whole;
    // Both kinds of line are 10 bytes long with their CR LF, so the text comes to 200,000 bytes
    // and the store must report fewer than 50,000 held.
    for (int i = 0; i < 20000; ++i) {
        const Text line = i % 2 ? "\xB6\xD2\xBB\xBB\xB3\xC9\xB9\xA6\r\n"  // 兑换成功
                                : "\xCB\xFE\xBB\xF1\xB5\xC3 " + std::to_string(i % 7) + "\r\n";
        store.Append(line);
        whole += line;
    }
    // The text is compared too, so that a small size can't come from lost lines.
    EXPECT_EQ(store.WholeText(), whole);
    EXPECT_LT(store.HeldBytes(), whole.size() / 4) << store.HeldBytes() << " of " << whole.size();
}

}  // namespace
}  // namespace luckycode
