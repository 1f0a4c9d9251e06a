// The session cookie's value never shows: not in the window's controls, its caption, nor
// anything the process writes to stdout or stderr.
#include <QCheckBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QUrl>
#include <cstdio>
#include <iostream>

#include "app/WindowTexts.h"
#include "support/WindowFixture.h"
#include "text/CodePages.h"

namespace luckycode::testing {
namespace {

class SecretsStayHidden : public WindowFixture {
protected:
    // The output is caught from before the window exists, so its start-up counts too.
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        m_capturing = true;
        WindowFixture::SetUp();
    }
    // What a failed assertion printed while the output was caught is shown after all.
    void TearDown() override {
        ReleaseOutput();
        if (HasFailure()) std::fputs(out.c_str(), stdout);
    }

    void ReleaseOutput() {
        if (!m_capturing) return;
        m_capturing = false;
        std::fflush(stdout);
        std::fflush(stderr);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
    }

    // Every string-like property of the window and of every object in it, named.
    std::vector<std::pair<std::string, QString>> ShownStrings() const {
        std::vector<std::pair<std::string, QString>> shown;
        QList<QObject*> objects = window->findChildren<QObject*>();
        objects.prepend(window.get());
        for (QObject* object : objects) {
            const QMetaObject* meta = object->metaObject();
            for (int i = 0; i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                const int type = property.metaType().id();
                if (type != QMetaType::QString && type != QMetaType::QUrl &&
                    type != QMetaType::QStringList)
                    continue;
                const QVariant value = property.read(object);
                const QString text = type == QMetaType::QStringList
                                         ? value.toStringList().join(u'\n')
                                         : value.toString();
                shown.emplace_back(object->objectName().toStdString() + "." + property.name(),
                                   text);
            }
        }
        return shown;
    }

    std::string out;
    std::string err;

private:
    bool m_capturing = false;
};

TEST_F(SecretsStayHidden, SkeyNeverShownNorPrinted) {
    const std::string skey = SignIn();
    ASSERT_FALSE(skey.empty());
    FillWindowTexts(*window);
    window->Controls().SetCodeListText("A7K2QX\r\nB3M9TZ\r\nNOSUCH");
    Control<QLineEdit>("speedBox")->setText("0");
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(true);
    QTest::mouseClick(Control<QPushButton>("exchangeButton"), Qt::LeftButton);
    Control<QLineEdit>("drawCountBox")->setText("2");
    QTest::mouseClick(Control<QPushButton>("manualDrawButton"), Qt::LeftButton);
    // Three draws of the run and two manual ones went out with the token made from the key.
    ASSERT_EQ(Requests(kDrawPath).size(), 5u);

    // A marker on each stream shows the capture catches what the process writes.
    std::fprintf(stderr, "capture-marker-err\n");
    std::cout << "capture-marker-out" << std::endl;
    const std::vector<std::pair<std::string, QString>> shown = ShownStrings();
    const QString windowNotice = GbkToQString(window->NoticeText());
    ReleaseOutput();

    ASSERT_NE(err.find("capture-marker-err"), std::string::npos);
    ASSERT_NE(out.find("capture-marker-out"), std::string::npos);
    EXPECT_EQ(err.find(skey), std::string::npos) << err;
    EXPECT_EQ(out.find(skey), std::string::npos) << out;

    const QString secret = QString::fromStdString(skey);
    EXPECT_FALSE(windowNotice.contains(secret));
    EXPECT_FALSE(window->windowTitle().contains(secret));
    bool sawNoticeBox = false;
    for (const auto& [name, text] : shown) {
        EXPECT_FALSE(text.contains(secret)) << name << " holds the session key";
        if (name == "noticeBox.plainText") sawNoticeBox = !text.isEmpty();
    }
    EXPECT_TRUE(sawNoticeBox) << "the walk over the controls missed the notice box";
}

}  // namespace
}  // namespace luckycode::testing
