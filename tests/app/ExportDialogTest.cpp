// The export's save dialog through the real window against promo-sim: it never holds up or
// shields a run, and opening it writes nothing but the file the user picks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <set>

#include "app/NoticeEdit.h"
#include "http/CookieStore.h"
#include "record/RecordFile.h"
#include "record/RecordTable.h"
#include "support/WindowFixture.h"

namespace luckycode {
namespace {

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const QString& root) {
    std::set<std::string> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(root).relativeFilePath(it.next()).toStdString());
    return files;
}

// The user's home and configuration folder are an empty folder of the test's own, set before
// the window is made and before anything in the process opens Qt's settings.
class ExportDialogTest : public testing::WindowFixture {
protected:
    ExportDialogTest() {
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toLocal8Bit());
    }
    ~ExportDialogTest() override {
        qputenv("HOME", m_oldHome);
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        WindowFixture::SetUp();
        const std::string skey = sim.CreateSession("tester");
        http.Cookies().StoreFromResponse("http://127.0.0.1/", "skey=" + skey + "; Path=/");
        Control<QLineEdit>("speedBox")->setText("0");
        window->Controls().SetCodeListText(promosim::DemoCodes()[0]);
        Click("exchangeButton");
        ASSERT_EQ(window->Record().Entries().size(), 1u);
    }

    void Click(const char* button) {
        QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton);
    }
    // Types `path` into the dialog's file name box and saves, as the user does.
    static void SaveAs(QFileDialog* dialog, const QString& path) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // As the dialog's save button does (QFileDialog keeps accept() protected).
        static_cast<QDialog*>(dialog)->accept();
    }
    QFileDialog* OpenDialog() {
        window->findChild<QAction*>("exportRecordAction")->trigger();
        auto* dialog = window->findChild<QFileDialog*>("exportDialog");
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    // Waits until the closed dialog has been destroyed, which is when Qt's dialog saves its
    // state.
    bool DialogGone() {
        return QTest::qWaitFor(
            [&] { return window->findChild<QFileDialog*>("exportDialog") == nullptr; },
            testing::kWindowBound);
    }
    int Redeemed() const {
        int n = 0;
        for (const promosim::LoggedRequest& request : sim.Log())
            n += request.path == testing::kExchangePath;
        return n;
    }

    QTemporaryDir home;

private:
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

TEST_F(ExportDialogTest, APacedRunGoesOnAndCanBeStoppedWhileTheSaveDialogIsOpen) {
    Control<QCheckBox>("drawWhileRedeemingCheck")->setChecked(false);
    Control<QLineEdit>("speedBox")->setText("100");
    Text codes;
    for (int i = 1; i <= 8; ++i) codes += (codes.empty() ? "" : "\r\n") + promosim::DemoCodes()[i];
    window->Controls().SetCodeListText(codes);

    QPointer<QFileDialog> dialog;
    int redeemedAtOpen = -1;
    int redeemedAtStop = -1;
    bool openAtStop = false;
    // Once the run has sent its second code, the user opens the dialog; two codes later,
    // with the dialog still open, the user presses the stop button.
    auto* box = Control<NoticeEdit>("noticeBox");
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [&] {
        const int redeemed = Redeemed();
        if (!dialog && redeemedAtOpen < 0 && redeemed == 1 + 2) {
            redeemedAtOpen = redeemed;
            QTimer::singleShot(0, window.get(), [&] { dialog = OpenDialog(); });
        } else if (dialog && redeemedAtStop < 0 && redeemed == redeemedAtOpen + 2) {
            redeemedAtStop = redeemed;
            openAtStop = dialog->isVisible();
            QTimer::singleShot(0, window.get(), [&] { Click("stopButton"); });
        }
    });
    Click("exchangeButton");

    ASSERT_GE(redeemedAtOpen, 0) << "the dialog was never opened";
    ASSERT_GE(redeemedAtStop, 0) << "the run did not go on while the dialog was open";
    EXPECT_TRUE(openAtStop);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // The stop took effect before the eighth code: at most the code whose pause was running.
    EXPECT_LE(Redeemed(), redeemedAtStop + 1);
    EXPECT_LT(Redeemed(), 1 + 8);

    // The dialog still works once the run is over: accepting it writes the file.
    const QString path = QDir(home.path()).filePath("record.csv");
    SaveAs(dialog, path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(window->findChild<QMessageBox*>("exportFailedBox"), nullptr);
}

TEST_F(ExportDialogTest, OpeningAndCancellingTheDialogWritesNoFile) {
    const std::set<std::string> before = FilesBelow(home.path());
    QFileDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // It suggests a name with the date, in the documents folder.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出兑换记录"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().at(0)).fileName(),
              RecordFileName(QDate::currentDate(), *RecordFormatOf("csv")));
    // A second request raises the open dialog instead of opening another.
    window->findChild<QAction*>("exportRecordAction")->trigger();
    EXPECT_EQ(window->findChildren<QFileDialog*>().size(), 1);
    dialog->reject();
    ASSERT_TRUE(DialogGone());
    EXPECT_EQ(FilesBelow(home.path()), before);
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath(".config/QtProject.conf")));
}

TEST_F(ExportDialogTest, AnAcceptedExportWritesTheChosenFileAlone) {
    const std::set<std::string> before = FilesBelow(home.path());
    QFileDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    SaveAs(dialog, QDir(home.path()).filePath("chosen.csv"));
    ASSERT_TRUE(DialogGone());
    std::set<std::string> expected = before;
    expected.insert("chosen.csv");
    EXPECT_EQ(FilesBelow(home.path()), expected);
}

// The dialog opens on the documents folder, and on the home folder where there is none: never
// on whatever folder the tool was started from.
TEST_F(ExportDialogTest, TheDialogOpensOnTheDocumentsFolderOrElseOnHome) {
    const QDir homeDir(home.path());
    ASSERT_NE(QDir::currentPath(), homeDir.absolutePath());
    const struct {
        const char* name;
        bool documents;  // the home folder holds Documents
        QString folder;
    } rows[] = {
        {"no documents folder", false, homeDir.absolutePath()},
        {"a documents folder", true, homeDir.filePath("Documents")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.documents) {
            ASSERT_TRUE(homeDir.mkpath("Documents"));
        }
        QFileDialog* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), row.folder.toStdString());
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(dialog->selectedFiles().at(0).toStdString(),
                  QDir(row.folder)
                      .filePath(RecordFileName(QDate::currentDate(), *RecordFormatOf("csv")))
                      .toStdString());
        dialog->reject();
        ASSERT_TRUE(DialogGone());
    }
}

}  // namespace
}  // namespace luckycode
