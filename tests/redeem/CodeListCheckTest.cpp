// The list check before a run that retries: blanks, empty lines and repeats.
#include <gtest/gtest.h>

#include "redeem/CodeListCheck.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Passes lists of lines through CheckCodeList and compares the codes kept, the two counts and the
// notice that DroppedLinesNotice makes of them. In each row the codes kept, the repeats and the
// empty lines add up to the items given.
TEST(CodeListCheckTest, DropsEmptyLinesAndRepeatsKeepingTheFirstAndTheOrder) {
    const struct {
        const char* name;
        std::vector<Text> items;
        std::vector<Text> codes;
        int repeated;
        int empty;
        const char* notice;  // UTF-8, without its line end
    } rows[] = {
        {"nothing to drop", {"A1", "B2"}, {"A1", "B2"}, 0, 0, ""},
        {"no items", {}, {}, 0, 0, ""},
        {"repeats and an empty line",
         {"A1", "B2", "A1", "", "B2", "C3"},
         {"A1", "B2", "C3"},
         2,
         1,
         "跳过 3 行：2 个重复，1 个空行"},
        {"blanks trimmed before comparing",
         {"\tA1 ", " A1", "A1\t",
          "\xa1\xa1"
          "B2"},
         {"A1", "B2"},
         2,
         0,
         "跳过 2 行：2 个重复"},
        {"lines of blanks are empty",
         {"  ", "\t", "A1", "\xa1\xa1"},
         {"A1"},
         0,
         3,
         "跳过 3 行：3 个空行"},
        {"letter case is kept apart", {"a1", "A1"}, {"a1", "A1"}, 0, 0, ""},
        {"a blank inside a code stays", {"A 1", "A1"}, {"A 1", "A1"}, 0, 0, ""},
        {"GBK codes",
         {"\xb2\xe2\xca\xd4", "\xb2\xe2\xca\xd4"},
         {"\xb2\xe2\xca\xd4"},
         1,
         0,
         "跳过 1 行：1 个重复"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Trimming comes before both checks and also takes the GBK full-width blank, bytes A1 A1.
        // Three lines of blanks therefore count as three empty lines, not as repeats of each
        // other.
        const CheckedCodeList checked = CheckCodeList(row.items);
        EXPECT_EQ(checked.codes, row.codes);
        EXPECT_EQ(checked.repeated, row.repeated);
        EXPECT_EQ(checked.empty, row.empty);
        const Text notice = DroppedLinesNotice(checked);
        // With nothing dropped the notice is wholly empty, without even a line end.
        if (*row.notice == '\0') {
            EXPECT_EQ(notice, "");
        } else {
            // The notice is GBK and the row UTF-8, so both are compared as QString. A count of
            // zero is left out of the sentence.
            EXPECT_EQ(GbkToQString(notice), QString::fromUtf8(row.notice) + "\r\n");
        }
    }
}

}  // namespace
}  // namespace luckycode
