// The list check before a run that retries: blanks, empty lines and repeats.
#include <gtest/gtest.h>

#include "redeem/CodeListCheck.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

TEST(CodeListCheckTest, DropsEmptyLinesAndRepeatsKeepingTheFirstAndTheOrder) {
    const struct {
        const char* name;
        std::vector<Text> items;
        std::vector<Text> codes;
        int repeated;
        int empty;
        size_t unlike;
        const char* notice;  // UTF-8, its lines ending in CR LF
    } rows[] = {
        {"nothing to drop", {"A1B2C3", "B2C3D4"}, {"A1B2C3", "B2C3D4"}, 0, 0, 0, ""},
        {"no items", {}, {}, 0, 0, 0, ""},
        {"repeats and an empty line",
         {"A1B2C3", "B2C3D4", "A1B2C3", "", "B2C3D4", "C3D4E5"},
         {"A1B2C3", "B2C3D4", "C3D4E5"},
         2,
         1,
         0,
         "跳过 3 行：2 个重复，1 个空行\r\n"},
        {"blanks trimmed before comparing",
         {"\tA1B2C3 ", " A1B2C3", "A1B2C3\t",
          "\xa1\xa1"
          "B2C3D4"},
         {"A1B2C3", "B2C3D4"},
         2,
         0,
         0,
         "跳过 2 行：2 个重复\r\n"},
        {"lines of blanks are empty",
         {"  ", "\t", "A1B2C3", "\xa1\xa1"},
         {"A1B2C3"},
         0,
         3,
         0,
         "跳过 3 行：3 个空行\r\n"},
        // Sent as they stand, they would be answered invalid and counted done.
        {"lines unlike a code are named and left out",
         {"a1b2c3", "A1B2C3", "A 1B2C3", "\xb2\xe2\xca\xd4"},
         {"A1B2C3"},
         0,
         0,
         3,
         "跳过 3 行：3 个不像幸运码\r\n第 1 行不像幸运码：a1b2c3\r\n第 3 行不像幸运码：A "
         "1B2C3\r\n第 4 行不像幸运码：测试\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CheckedCodeList checked = CheckCodeList(row.items);
        EXPECT_EQ(checked.codes, row.codes);
        EXPECT_EQ(checked.repeated, row.repeated);
        EXPECT_EQ(checked.empty, row.empty);
        EXPECT_EQ(checked.unlikeCodes.size(), row.unlike);
        EXPECT_EQ(GbkToQString(DroppedLinesNotice(checked)), QString::fromUtf8(row.notice));
    }
}

// The plain run's list goes out as it stands: its lines unlike a code are named, not dropped;
// many such lines are named a few at a time; codes already done for the account are counted.
TEST(CodeListCheckTest, WhatIsSentAnywayOrSkippedIsSaid) {
    std::vector<Text> lines;
    for (int i = 0; i < 7; ++i) lines.push_back("x" + std::to_string(i));
    CheckedCodeList plain = PlainCodeList(lines);
    EXPECT_EQ(plain.codes, lines);
    EXPECT_EQ(plain.unlikeCodes.size(), 7u);
    const QString notice = GbkToQString(DroppedLinesNotice(plain));
    EXPECT_FALSE(notice.contains(QStringLiteral("跳过"))) << notice.toStdString();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("第 1 行不像幸运码：x0\r\n")));
    EXPECT_TRUE(notice.endsWith(QStringLiteral("第 5 行不像幸运码：x4\r\n另有 2 行不像幸运码\r\n")))
        << notice.toStdString();

    CheckedCodeList done;
    done.doneBefore = 2;
    EXPECT_EQ(GbkToQString(DroppedLinesNotice(done)),
              QStringLiteral("跳过 2 个本帐号已兑换的码\r\n"));
}

}  // namespace
}  // namespace luckycode
