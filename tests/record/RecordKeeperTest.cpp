// The record sink of the window's runs: what each typed result becomes in the record, in the
// window's memory of a code and in the progress file, and what is kept once the window closed.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "record/ProgressFile.h"
#include "record/ProgressLog.h"
#include "record/RecordKeeper.h"
#include "record/RunRecord.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Feeds typed results to a RecordKeeper and checks three effects: the entries in the RunRecord,
// the memory of a code's earlier request, and the rows of a real progress file read back from
// disk. Calls follow a run: the list, then for a code Sending, CodeAnswered and its draw, with the
// index from CodeAnswered tying the draw to its entry. Message and reason go in through Gbk and
// are expected as readable text in the entries.
CodeResult Code(const char* code, CodeOutcome outcome, const char* reason = "",
                bool sentTwice = false) {
    CodeResult result;
    result.code = code;
    result.message = Gbk("消息");
    result.answer = {outcome, Gbk(reason)};
    result.sentTwice = sentTwice;
    result.account = "111";
    return result;
}

// Member order matters: keeper is built from record, progress and keeping, and progress from
// record, so they are declared before it and destroyed after it. The folder comes first and so is
// removed last, once the log is gone.
class RecordKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString reason;
        // The log is started here, before a test makes its first call. A failed ASSERT in SetUp
        // keeps the test body from running.
        ASSERT_TRUE(progress.Start(dir.filePath(QStringLiteral("p.csv")), &reason))
            << reason.toStdString();
    }
    // The events of the progress file's rows, with their codes and outcome cells.
    std::vector<std::tuple<QString, QString, QString>> Rows() const {
        // Reads the file while the log still exists, so rows must have reached it by then. EXPECT
        // is used because ASSERT cannot return from a function that has a result.
        ProgressFileContents contents;
        QString reason;
        EXPECT_TRUE(ReadProgressFile(progress.Path(), &contents, &reason)) << reason.toStdString();
        std::vector<std::tuple<QString, QString, QString>> rows;
        for (const ProgressRow& row : contents.rows)
            rows.emplace_back(ProgressEventName(row.event), row.entry.code, row.entry.outcome);
        return rows;
    }

    QTemporaryDir dir;
    RunRecord record;
    ProgressLog progress{record, [](const QString&) {}};
    // The keeper follows this flag after construction: a test that sets it to false later changes
    // what the next calls do.
    bool keeping = true;
    int changes = 0;
    RecordKeeper keeper{record, progress, keeping, [this] { ++changes; }};
};

TEST_F(RecordKeeperTest, EachResultBecomesItsEntryItsMemoryAndItsRows) {
    keeper.Listed({"A7K2QX", "B3M9TZ"});
    EXPECT_TRUE(keeper.Sending({"A7K2QX", false}));
    const size_t redeemed = keeper.CodeAnswered(Code("A7K2QX", CodeOutcome::Redeemed));
    EXPECT_TRUE(keeper.Sending({"A7K2QX", true}));  // a draw has no row of its own before it
    RunDrawResult draw;
    draw.draw.line = Gbk("电脑");
    draw.account = "222";
    // The draw is made with another account than the code, 222 against 111. The prize cell
    // therefore names 222, while the entry's account stays 111.
    draw.codeAccount = "111";
    keeper.DrawAnswered(draw, redeemed);
    EXPECT_TRUE(keeper.Sending({"B3M9TZ", false}));
    const size_t timedOut =
        keeper.CodeAnswered(Code("B3M9TZ", CodeOutcome::NoAnswer, "超时 60 秒"));
    // No draw followed the timeout, yet the entry gets 未抽奖 as its prize and the file still gets a
    // draw row.
    keeper.DrawNotSent(timedOut);
    DrawResult manual;
    manual.line = Gbk("徽章");
    // With no code account to differ from, 333 goes into the account column and the prize stays
    // bare.
    manual.account = "333";
    keeper.ManualDrawAnswered(manual);

    const auto& entries = record.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].code, "A7K2QX");
    EXPECT_EQ(entries[0].message, "消息");
    EXPECT_EQ(entries[0].outcome, "兑换成功");
    EXPECT_FALSE(entries[0].unredeemed);
    EXPECT_EQ(entries[0].prize, "电脑（抽奖帐号 222）");
    EXPECT_EQ(entries[0].account, "111");
    EXPECT_EQ(entries[1].outcome, "无应答（超时 60 秒）");
    EXPECT_TRUE(entries[1].unredeemed);
    EXPECT_EQ(entries[1].prize, "未抽奖");
    EXPECT_EQ(entries[2].code, "");
    EXPECT_EQ(entries[2].prize, "徽章");
    EXPECT_EQ(entries[2].account, "333");
    // B3M9TZ is the one code owed: A7K2QX was redeemed, and the manual draw has no code.
    EXPECT_EQ(keeper.UnredeemedCount(), 1u);
    EXPECT_EQ(keeper.EarlierRequestOf("B3M9TZ"), EarlierRequest::Unanswered);
    EXPECT_EQ(keeper.EarlierRequestOf("A7K2QX"), EarlierRequest::None);
    // The exact number of change calls is left open; the test asks just that there were some.
    EXPECT_GT(changes, 0);

    // The doubt about a code goes to the file before the answer that raised it.
    using R = std::tuple<QString, QString, QString>;
    // Two list rows, three for A7K2QX, four for B3M9TZ and one manual draw. The doubt row says 无应答
    // without the reason, and the draw rows repeat the outcome of their code's entry.
    EXPECT_EQ(Rows(), (std::vector<R>{{"列表", "A7K2QX", ""},
                                      {"列表", "B3M9TZ", ""},
                                      {"发送", "A7K2QX", ""},
                                      {"兑换", "A7K2QX", "兑换成功"},
                                      {"抽奖", "A7K2QX", "兑换成功"},
                                      {"发送", "B3M9TZ", ""},
                                      {"可能已送达", "B3M9TZ", "无应答"},
                                      {"兑换", "B3M9TZ", "无应答（超时 60 秒）"},
                                      {"抽奖", "B3M9TZ", "无应答（超时 60 秒）"},
                                      {"手动抽奖", "", ""}}));
}

TEST_F(RecordKeeperTest, MemoryOfACodeFollowsItsAnswers) {
    const struct {
        const char* name;
        std::vector<CodeResult> answers;
        EarlierRequest memory;
    } rows[] = {
        {"refused leaves nothing", {Code("A", CodeOutcome::Refused)}, EarlierRequest::None},
        {"no answer", {Code("A", CodeOutcome::NoAnswer)}, EarlierRequest::Unanswered},
        {"sent twice", {Code("A", CodeOutcome::TooFrequent, "", true)}, EarlierRequest::SentTwice},
        {"the first reason stays",
         {Code("A", CodeOutcome::NoAnswer), Code("A", CodeOutcome::TooFrequent, "", true)},
         EarlierRequest::Unanswered},
        {"redeemed clears it",
         {Code("A", CodeOutcome::NoAnswer), Code("A", CodeOutcome::Redeemed, "", true)},
         EarlierRequest::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunRecord fresh;
        // This log is never started, so the table is about memory alone.
        ProgressLog off{fresh, nullptr};
        RecordKeeper sink{fresh, off, keeping, [] {}};
        // The answers of a row go to one keeper in order. In the last row the redeeming answer was
        // itself sent twice, and still no doubt remains.
        for (const CodeResult& answer : row.answers) sink.CodeAnswered(answer);
        EXPECT_EQ(sink.EarlierRequestOf("A"), row.memory);
    }
}

// Entries stand for notice lines, and none come once the window is closed; the doubt about a
// code outlives the window, so that a resume reads its "used" as maybe redeemed.
TEST_F(RecordKeeperTest, OnceClosedNothingIsAddedButTheDoubtIsKept) {
    keeping = false;
    keeper.Listed({"A7K2QX"});
    keeper.CodeAnswered(Code("A7K2QX", CodeOutcome::NoAnswer, "已取消"));
    DrawResult manual;
    keeper.ManualDrawAnswered(manual);
    EXPECT_TRUE(record.Entries().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(keeper.EarlierRequestOf("A7K2QX"), EarlierRequest::Unanswered);
    using R = std::tuple<QString, QString, QString>;
    // The list, the answer and the manual draw leave no row; the doubt is the whole file.
    EXPECT_EQ(Rows(), (std::vector<R>{{"可能已送达", "A7K2QX", "无应答"}}));
}

}  // namespace
}  // namespace luckycode
