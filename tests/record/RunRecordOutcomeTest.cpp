// The run record's outcome column and the codes it still owes: each code's whole history.
#include <gtest/gtest.h>

#include "record/RunRecord.h"

namespace luckycode {
namespace {

const QDateTime kTime(QDate(2026, 12, 17), QTime(6, 0, 0));

TEST(RunRecordOutcomeTest, CodesNotRedeemedFollowEachCodesWholeHistory) {
    struct Step {
        const char* code;
        const char* outcome;  // nullptr: the entry gets none
        bool unredeemed;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        QStringList codes;
    } rows[] = {
        {"none yet", {}, {}},
        {"redeemed and refused owe nothing",
         {{"A", "兑换成功", false}, {"B", "已拒绝", false}},
         {}},
        {"each kind of owing, in the order first sent",
         {{"C", "操作频繁", true}, {"A", "未登录", true}, {"B", "无应答（超时 60 秒）", true}},
         {"C", "A", "B"}},
        {"redeemed on the second try",
         {{"A", "操作频繁", true}, {"B", "兑换成功", false}, {"A", "兑换成功", false}},
         {}},
        // A later "too frequent" or sign-out does not undo what an earlier answer settled.
        {"done once, done for good",
         {{"A", "无应答（HTTP 500）", true},
          {"B", "操作频繁", true},
          {"A", "兑换成功", false},
          {"A", "操作频繁", true},
          {"B", "未登录", true}},
         {"B"}},
        {"an entry not told its outcome yet owes nothing",
         {{"A", "操作频繁", true}, {"A", nullptr, false}},
         {}},
        {"a manual draw has no code", {{"", nullptr, false}, {"A", "操作频繁", true}}, {"A"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunRecord record;
        for (const Step& step : row.steps) {
            if (*step.code == '\0') {
                record.AddManualDraw("prize", kTime);
                continue;
            }
            const size_t entry = record.AddCode(step.code, "msg", kTime);
            if (step.outcome) record.SetOutcome(entry, step.outcome, step.unredeemed);
        }
        EXPECT_EQ(record.UnredeemedCodes(), row.codes);
        EXPECT_EQ(record.UnredeemedCount(), row.codes.size());
    }
}

TEST(RunRecordOutcomeTest, AnOutcomeToldLateForAnOlderEntryDoesNotCountTwice) {
    RunRecord record;
    const size_t first = record.AddCode("A", "msg", kTime);
    const size_t second = record.AddCode("A", "msg", kTime);
    record.SetOutcome(first, "操作频繁", true);
    EXPECT_EQ(record.UnredeemedCount(), 0) << "only the latest entry of a code counts";
    record.SetOutcome(second, "操作频繁", true);
    record.SetOutcome(second, "操作频繁", true);
    EXPECT_EQ(record.UnredeemedCount(), 1);
    record.SetOutcome(99, "操作频繁", true);
    EXPECT_EQ(record.UnredeemedCount(), 1);
    EXPECT_EQ(record.Entries()[0].outcome, "操作频繁");
}

// A run's list is in the record from its start: a code never sent is still to be redeemed, and
// the codes come back in the order they were listed.
TEST(RunRecordOutcomeTest, ListedCodesNeverSentAreUnredeemedInListOrder) {
    RunRecord record;
    record.AddListed({"A", "B", "C", "D", "", "E"});
    EXPECT_EQ(record.UnredeemedCount(), 5);
    record.SetOutcome(record.AddCode("A", "ok", kTime), "兑换成功", false);
    record.SetOutcome(record.AddCode("B", "no", kTime), "已拒绝", false);
    record.SetOutcome(record.AddCode("C", "?", kTime), "未知", true);
    EXPECT_EQ(record.UnredeemedCodes(), (QStringList{"C", "D", "E"}));
    // A second list: codes already listed keep their place, new ones go after them.
    record.AddListed({"F", "D", "A"});
    EXPECT_EQ(record.UnredeemedCodes(), (QStringList{"C", "D", "E", "F"}));
    EXPECT_EQ(record.UnredeemedCount(), 4);
    record.SetOutcome(record.AddCode("D", "ok", kTime), "兑换成功", false);
    EXPECT_EQ(record.UnredeemedCodes(), (QStringList{"C", "E", "F"}));
    EXPECT_EQ(record.UnredeemedCount(), 3);
}

// The window's memory of a code whose request may have reached the service unseen: the first
// reason stays, and a redemption clears it.
TEST(RunRecordOutcomeTest, TheFirstDoubtAboutACodeStaysUntilItIsRedeemed) {
    const struct {
        const char* name;
        std::vector<EarlierRequest> marks;
        EarlierRequest remembered;
    } rows[] = {
        {"nothing known", {}, EarlierRequest::None},
        {"no answer", {EarlierRequest::Unanswered}, EarlierRequest::Unanswered},
        {"the first reason stays",
         {EarlierRequest::SentTwice, EarlierRequest::Unanswered},
         EarlierRequest::SentTwice},
        {"redeemed afterwards",
         {EarlierRequest::Unanswered, EarlierRequest::None},
         EarlierRequest::None},
        {"in doubt again after that",
         {EarlierRequest::Unanswered, EarlierRequest::None, EarlierRequest::SentTwice},
         EarlierRequest::SentTwice},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RunRecord record;
        for (const EarlierRequest mark : row.marks) record.MarkEarlierRequest("A7K2QX", mark);
        EXPECT_EQ(record.EarlierRequestOf("A7K2QX"), row.remembered);
        EXPECT_EQ(record.EarlierRequestOf("B3M9TZ"), EarlierRequest::None);
    }
}

// Who redeemed a code is kept from every entry that says so, whatever came after.
TEST(RunRecordOutcomeTest, TheAccountsThatRedeemedACodeAreKept) {
    RunRecord record;
    const auto add = [&](const char* code, const char* outcome, const char* account) {
        record.SetOutcome(record.AddCode(code, "msg", kTime, account), outcome, false);
    };
    add("A", "兑换成功", "111");
    add("A", "操作频繁", "111");
    add("B", "已拒绝", "111");
    add("C", "此前已兑换", "222");
    EXPECT_TRUE(record.RedeemedBy("A", "111"));
    EXPECT_FALSE(record.RedeemedBy("A", "222"));
    EXPECT_FALSE(record.RedeemedBy("B", "111"));
    EXPECT_TRUE(record.RedeemedBy("C", "222"));
    EXPECT_FALSE(record.RedeemedBy("D", "111"));
}

}  // namespace
}  // namespace luckycode
