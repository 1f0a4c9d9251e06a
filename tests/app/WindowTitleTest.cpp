// Tests of the window title's composition from the caption and what a run shows beside it.
#include <gtest/gtest.h>

#include "app/WindowTitle.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

TEST(WindowTitleTest, EachPartInItsPlaceAndLeftOutWhenEmptyOrOff) {
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0, 0));
    WindowTitleParts caption;
    caption.caption = "caption";
    const auto with = [&](auto change) {
        WindowTitleParts parts = caption;
        change(parts);
        return parts;
    };
    struct Row {
        const char* name;
        WindowTitleParts parts;
        QString title;
    };
    const Row rows[] = {
        {"nothing at all", {}, QString()},
        {"the caption alone", caption, QStringLiteral("caption")},
        {"a Chinese caption", with([](auto& p) { p.caption = Gbk("幸运码兑换工具"); }),
         QStringLiteral("幸运码兑换工具")},
        {"an account signed in", with([](auto& p) { p.account = "alice"; }),
         QStringLiteral("caption — 帐号 alice")},
        {"auto retry on", with([](auto& p) { p.autoRetry = true; }),
         QStringLiteral("caption [自动重试]")},
        {"auto retry with a learned pace", with([](auto& p) {
             p.autoRetry = true;
             p.learnPace = true;
         }),
         QStringLiteral("caption [自动重试] [自动调速]")},
        {"a run's progress", with([](auto& p) { p.runProgress = Gbk("12/50，约 0:38"); }),
         QStringLiteral("caption — 12/50，约 0:38")},
        {"an awaited answer",
         with([](auto& p) { p.awaited = QStringLiteral("等待应答 A7K2QX，12 秒"); }),
         QStringLiteral("caption — 等待应答 A7K2QX，12 秒")},
        {"a resume five seconds ahead", with([&](auto& p) { p.resume = now.addSecs(5); }),
         QStringLiteral("caption — 12:00:05 继续（还有 5 秒）")},
        {"a started second counts whole", with([&](auto& p) { p.resume = now.addMSecs(4200); }),
         QStringLiteral("caption — 12:00:04 继续（还有 5 秒）")},
        {"a resume time already past", with([&](auto& p) { p.resume = now.addSecs(-3); }),
         QStringLiteral("caption — 11:59:57 继续（还有 0 秒）")},
        {"every part, in order", with([&](auto& p) {
             p.account = "alice";
             p.autoRetry = true;
             p.runProgress = Gbk("12/50，约 0:38");
             p.awaited = QStringLiteral("等待应答 A7K2QX，12 秒");
             p.resume = now.addSecs(5);
         }),
         QStringLiteral(
             "caption — 帐号 alice [自动重试] — 12/50，约 0:38 — 等待应答 A7K2QX，12 秒 — "
             "12:00:05 继续（还有 5 秒）")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComposeWindowTitle(row.parts, now), row.title);
    }
}

}  // namespace
}  // namespace luckycode
