// Tests of the window texts deciphered at creation.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/MainWindow.h"
#include "app/SharedState.h"
#include "app/WindowTexts.h"
#include "http/HttpStack.h"
#include "text/CodePages.h"

namespace luckycode {
namespace {

// Fills a real window with its enciphered caption and notice, once intact and once with either
// text spoiled. A text whose tag does not fit is left empty, while the other is still shown and
// the window goes on working. The window is built on the stack, hosts and shared state declared
// before it, so it is also destroyed before them.
class WindowTextsTest : public testing::Test {
protected:
    // The cipher with its last tag character changed, so the tag no longer fits the key.
    static Text Spoiled(Text cipher) {
        // Swapping between A and B guarantees a change whatever the last character was. The cipher
        // must not be empty.
        cipher.back() = cipher.back() == 'A' ? 'B' : 'A';
        return cipher;
    }

    HttpStack http;
    ServiceHosts hosts = ServiceHosts::Defaults();
    std::unique_ptr<SharedState> shared = CreateSharedState();
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(http, hosts, *shared);
};

TEST_F(WindowTextsTest, CaptionAndNoticeDecipherToTheirTexts) {
    FillWindowTexts(*window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("luckycode 幸运码兑换工具"));
    const QString notice = QStringLiteral(
        "欢迎使用 luckycode：先在左边的网页登陆，再兑换幸运码\r\n"
        "操作说明:登陆—粘贴幸运码到工具—兑换抽奖机会\r\n"
        "兑换速度最好1000左右，不然会提示操作频繁，还要重新兑换一次\r\n"
        "\r\n");
    // The notice is held as GBK bytes, so the expected text is converted before comparing.
    EXPECT_EQ(window->NoticeText(), QStringToGbk(notice));
}

TEST_F(WindowTextsTest, CaptionThatDoesNotFitTheKeyLeavesItEmptyAndTheWindowWorks) {
    FillWindowTexts(*window, Spoiled(CaptionCipher()), NoticeCipher());
    EXPECT_EQ(window->windowTitle(), QString());
    EXPECT_FALSE(window->NoticeText().empty());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const Text before = window->NoticeText();
    window->Controls().AppendNotice("ok\r\n");
    EXPECT_EQ(window->NoticeText(), before + "ok\r\n");
    QTest::mouseClick(window->findChild<QPushButton*>("stopButton"), Qt::LeftButton);
    EXPECT_TRUE(shared->stopRequested);
}

TEST_F(WindowTextsTest, NoticeThatDoesNotFitTheKeyLeavesTheBoxEmpty) {
    FillWindowTexts(*window, CaptionCipher(), Spoiled(NoticeCipher()));
    EXPECT_FALSE(window->windowTitle().isEmpty());
    EXPECT_EQ(window->NoticeText(), "");
    window->Controls().AppendNotice("first\r\n");
    EXPECT_EQ(window->NoticeText(), "first\r\n");
}

}  // namespace
}  // namespace luckycode
