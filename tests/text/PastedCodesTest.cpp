// Codes read out of pasted text, as people receive them: a table of pastes.
#include <gtest/gtest.h>

#include "text/PastedCodes.h"

namespace luckycode {
namespace {

TEST(PastedCodesTest, EachPasteGivesItsCodesAndWhatWasLeftOut) {
    const struct {
        const char* name;
        QString pasted;
        QStringList already;
        QStringList codes;
        int repeats;
        QStringList leftOut;
    } rows[] = {
        {"a chat message",
         "今天的新码来了！A7K2QX,B3M9TZ",
         {},
         {"A7K2QX", "B3M9TZ"},
         0,
         {"今天的新码来了"}},
        {"commas, 、, ；, blanks",
         "A7K2QX、B3M9TZ；C8P4WN  D2R6YH,E5T1VL",
         {},
         {"A7K2QX", "B3M9TZ", "C8P4WN", "D2R6YH", "E5T1VL"},
         0,
         {}},
        {"lower case", "a7k2qx", {}, {"A7K2QX"}, 0, {}},
        {"full width", "Ｅ５Ｔ１ＶＬ，Ｆ９Ｗ３ＫＣ", {}, {"E5T1VL", "F9W3KC"}, 0, {}},
        {"a spreadsheet's cell with its tab", "H6Z2RB\t\n", {}, {"H6Z2RB"}, 0, {}},
        {"one code per line stays as it is", "A7K2QX\nB3M9TZ\n", {}, {"A7K2QX", "B3M9TZ"}, 0, {}},
        {"repeats, in the paste and in the box",
         "A7K2QX A7K2QX B3M9TZ",
         {"B3M9TZ"},
         {"A7K2QX"},
         2,
         {}},
        {"letters alone count in capitals only",
         "wechat ABCDEF 微信",
         {},
         {"ABCDEF"},
         0,
         {"wechat", "微信"}},
        {"runs of another length are no codes",
         "A7K2QX9 B3M9T 12345678",
         {},
         {},
         0,
         {"A7K2QX9 B3M9T 12345678"}},
        {"nothing but text", "你好", {}, {}, 0, {"你好"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PastedCodes read = ReadPastedCodes(row.pasted, row.already);
        EXPECT_EQ(read.codes, row.codes);
        EXPECT_EQ(read.repeats, row.repeats);
        EXPECT_EQ(read.leftOut, row.leftOut);
    }
}

TEST(PastedCodesTest, OnlySixCapitalsAndDigitsHaveACodesShape) {
    for (const char* line : {"A7K2QX", "ABCDEF", "123456"}) EXPECT_TRUE(HasCodeShape(line)) << line;
    for (const char* line : {"a7k2qx", "A7K2Q", "A7K2QX ", "A7K2QX9", "", "今天的新码来了"})
        EXPECT_FALSE(HasCodeShape(QString::fromUtf8(line))) << line;
}

}  // namespace
}  // namespace luckycode
