// The desktop's file dialogs as the export and import open them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "ModalAnswer.h"
#include "ui/QtDesktop.h"

namespace kagirio::ui {
namespace {

using testing::answerModal;

const QStringList kFilters = {QStringLiteral("CSV（UTF-8） (*.csv)"),
                              QStringLiteral("KeePass XML (*.xml)")};

// Types a name into the dialog's file name field and presses Enter.
void typeName(QWidget& box, const QString& name) {
    auto* const field = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
}

class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir folder;
    QString previous;
    QtDesktop desktop;
};

TEST_F(FileDialogTest, AFileToWriteGetsTheChosenFiltersExtensionAndCancelGivesNothing) {
    QString caption;
    QString fileNameLabel;
    answerModal([&](QWidget& box) {
        caption = box.windowTitle();
        fileNameLabel = dynamic_cast<QFileDialog&>(box).labelText(QFileDialog::FileName);
        dynamic_cast<QFileDialog&>(box).setDirectory(folder.path());
        auto* const types = box.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);  // the second file type
        typeName(box, QStringLiteral("out"));
    });
    const std::optional<Desktop::ChosenFile> chosen =
        desktop.chooseFileToWrite(QStringLiteral("書き出し"), kFilters);
    EXPECT_EQ(caption, QStringLiteral("書き出し"));
    // Qt's own texts in Japanese (qt6-translations-l10n).
    EXPECT_EQ(fileNameLabel, QStringLiteral("ファイル名(&N):"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->path, folder.filePath(QStringLiteral("out.xml")));
    EXPECT_EQ(chosen->filter, 1);

    answerModal([](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(desktop.chooseFileToWrite(QStringLiteral("書き出し"), kFilters).has_value());
}

// A lock closes the file dialogs as it closes every box, also the question a dialog asks before
// it replaces a file.
TEST_F(FileDialogTest, ALockClosesTheDialogAndTheQuestionItAsks) {
    answerModal([this](QWidget&) { desktop.closeBoxes(); });
    EXPECT_FALSE(desktop.chooseFileToRead(QStringLiteral("読み込み"), kFilters).has_value());

    QFile existing(folder.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    answerModal([&](QWidget& box) {
        dynamic_cast<QFileDialog&>(box).setDirectory(folder.path());
        // The replace question comes up from within the dialog: close everything from there.
        answerModal([this](QWidget&) { desktop.closeBoxes(); });
        typeName(box, QStringLiteral("out.csv"));
    });
    EXPECT_FALSE(desktop.chooseFileToWrite(QStringLiteral("書き出し"), kFilters).has_value());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FileDialogTest, AFileToReadMustExist) {
    QFile existing(folder.filePath(QStringLiteral("in.csv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    answerModal([&](QWidget& box) {
        dynamic_cast<QFileDialog&>(box).setDirectory(folder.path());
        typeName(box, QStringLiteral("in.csv"));
    });
    EXPECT_EQ(desktop.chooseFileToRead(QStringLiteral("読み込み"), kFilters),
              folder.filePath(QStringLiteral("in.csv")));
}

// A dialog opens in the folder of the last file chosen in this run, export and import alike,
// and in the home folder when there is none (or it has gone): never in the current folder,
// which is the data folder.
TEST_F(FileDialogTest, OpensWhereTheLastFileWasChosenElseAtHome) {
    QTemporaryDir chosen;
    QTemporaryDir home;
    ASSERT_TRUE(chosen.isValid() && home.isValid());
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QString opened;
    const auto chooseIn = [&](const QString& where) {
        answerModal([&, where](QWidget& box) {
            opened = dynamic_cast<QFileDialog&>(box).directory().absolutePath();
            dynamic_cast<QFileDialog&>(box).setDirectory(where);
            typeName(box, QStringLiteral("out"));
        });
        return desktop.chooseFileToWrite(QStringLiteral("書き出し"), kFilters);
    };
    const QString inChosen = QDir(chosen.path()).absolutePath();
    ASSERT_TRUE(chooseIn(inChosen).has_value());
    ASSERT_TRUE(chooseIn(inChosen).has_value());
    EXPECT_EQ(opened, inChosen);

    ASSERT_TRUE(chosen.remove());
    chooseIn(folder.path());
    EXPECT_EQ(opened, QDir(home.path()).absolutePath());
    EXPECT_NE(opened, QDir::currentPath());
    qputenv("HOME", previousHome);
}

}  // namespace
}  // namespace kagirio::ui
