// The record's columns: the one place that pins which cells a table holds and in what order, the
// bytes of the clipboard and the CSV built from them, and each cell read back as written.
#include <gtest/gtest.h>

#include "record/RecordColumns.h"
#include "record/RecordTable.h"
#include "record/RunRecord.h"

namespace luckycode {
namespace {

// Fills entries and records with fixed values, renders them as cells, CSV bytes and clipboard
// text, and compares the results with spelled-out literals. Two tests take one filled entry
// through the column list, out to cells and back in; the others build a RunRecord through its add
// calls, which decide row order and which cells stay empty. The 250 milliseconds of this moment
// show in the millisecond form and nowhere else.
const QDateTime kTime(QDate(2026, 12, 16), QTime(9, 5, 7, 250));

// The six values differ and none is empty, so two swapped columns or one left unread change the
// comparison.
RunRecordEntry FullEntry() {
    RunRecordEntry entry;
    entry.time = kTime;
    entry.code = "A7K2QX";
    entry.message = "兑换成功";
    entry.prize = "电脑";
    entry.outcome = "无应答（超时 60 秒）";
    entry.account = "10001";
    return entry;
}

TEST(RecordColumnsTest, EachColumnHasItsHeaderAndItsCell) {
    EXPECT_EQ(RecordHeader(), (QStringList{"时间", "幸运码", "提示信息", "奖品", "结果", "帐号"}));
    EXPECT_EQ(RecordCells(FullEntry(), TimeCells::Seconds),
              (QStringList{"2026-12-16 09:05:07", "A7K2QX", "兑换成功", "电脑",
                           "无应答（超时 60 秒）", "10001"}));
    EXPECT_EQ(RecordCells(FullEntry(), TimeCells::Milliseconds).front(), "2026-12-16 09:05:07.250");
}

TEST(RecordColumnsTest, EveryCellReadsBackIntoTheEntryItCameFrom) {
    for (const TimeCells time : {TimeCells::Seconds, TimeCells::Milliseconds}) {
        const QStringList cells = RecordCells(FullEntry(), time);
        RunRecordEntry read;
        // The readers fill one blank entry between them; a column that stored nothing would come
        // out empty below.
        for (size_t i = 0; i < RecordColumns().size(); ++i)
            RecordColumns()[i].read(read, cells[qsizetype(i)], time);
        SCOPED_TRACE(time == TimeCells::Seconds ? "seconds" : "milliseconds");
        // Cells are compared, not entries: the seconds form drops the .250, so the time read back
        // is not kTime although its cell matches.
        EXPECT_EQ(RecordCells(read, time), cells);
        EXPECT_EQ(RecordColumnNamed(QStringLiteral("结果")), std::optional<size_t>(4));
        EXPECT_EQ(RecordColumnNamed(QStringLiteral("事件")), std::nullopt);
    }
}

TEST(RecordColumnsTest, CsvIsUtf8WithAByteOrderMarkAndCrLfRows) {
    RunRecord record;
    // Quotes and a comma in one message: the cell is wrapped in quotes and its inner quotes are
    // doubled.
    record.AddCode("A7K2QX", "say \"hi\", ok", kTime, "12345678");
    record.AddManualDraw("奖品", kTime);
    EXPECT_EQ(
        RecordCsv(record),
        QByteArray("\xEF\xBB\xBF"
                   "\xE6\x97\xB6\xE9\x97\xB4,\xE5\xB9\xB8\xE8\xBF\x90\xE7\xA0\x81,"
                   "\xE6\x8F\x90\xE7\xA4\xBA\xE4\xBF\xA1\xE6\x81\xAF,\xE5\xA5\x96\xE5\x93\x81,"
                   "\xE7\xBB\x93\xE6\x9E\x9C,\xE5\xB8\x90\xE5\x8F\xB7\r\n"
                   "2026-12-16 09:05:07,A7K2QX,\"say \"\"hi\"\", ok\",,,12345678\r\n"
                   "2026-12-16 09:05:07,,,\xE5\xA5\x96\xE5\x93\x81,,\r\n"));
    // On the clipboard: no mark, tabs between cells, and a comma needs no quotes there.
    EXPECT_EQ(RecordTabText(record),
              "时间\t幸运码\t提示信息\t奖品\t结果\t帐号\n"
              "2026-12-16 09:05:07\tA7K2QX\t\"say \"\"hi\"\", ok\"\t\t\t12345678\n"
              "2026-12-16 09:05:07\t\t\t奖品\t\t\n");
    // The message above is quoted for its quote marks; this one has just the comma.
    RunRecord commaOnly;
    commaOnly.AddCode("A", "x, y", kTime);
    EXPECT_TRUE(RecordTabText(commaOnly).endsWith("\tA\tx, y\t\t\t\n"));
}

TEST(RecordColumnsTest, OutcomeAndAccountAreTheLastColumnsOfBothTables) {
    RunRecord record;
    // The account comes with the code, while the outcome is set afterwards through the index
    // AddCode returns.
    record.SetOutcome(record.AddCode("A7K2QX", "x", kTime, "10001"), "无应答（超时 60 秒）", true);
    record.AddManualDraw("奖品", kTime);
    EXPECT_EQ(RecordTabText(record),
              "时间\t幸运码\t提示信息\t奖品\t结果\t帐号\n"
              "2026-12-16 09:05:07\tA7K2QX\tx\t\t无应答（超时 60 秒）\t10001\n"
              "2026-12-16 09:05:07\t\t\t奖品\t\t\n");
    EXPECT_TRUE(RecordCsv(record).contains(",x,,无应答（超时 60 秒）,10001\r\n"));
}

}  // namespace
}  // namespace luckycode
