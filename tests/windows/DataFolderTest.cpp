// One copy of the program per data folder, and what a killed save left behind.
#include <QDir>

#include "WindowTest.h"
#include "store/Book.h"
#include "windows/DataFolder.h"

namespace kagirio::testing {
namespace {

class DataFolderTest : public WindowTest {
  protected:
    static QStringList folderNames() {
        return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

TEST_F(DataFolderTest, ASecondCopyIsToldAndTouchesNothing) {
    writeTaskFile("pw");
    writeFile(".data.dat.kagirio-Ab12Cd", "left by another copy's save in progress");
    const store::Book first(store::KdfParams::cheapest());
    ASSERT_EQ(first.folderState(), store::FolderLock::State::Held);
    const QStringList before = folderNames();
    const QByteArray task = readFile("task.dat");

    const store::Book second(store::KdfParams::cheapest());  // flock: a second open file
    EXPECT_FALSE(windows::claimDataFolder(second, desktop));
    EXPECT_EQ(
        desktop.takeShown(),
        QStringList({QStringLiteral("message: カギリオはすでにこのフォルダーで起動しています。")}));
    EXPECT_EQ(folderNames(), before);
    EXPECT_EQ(readFile("task.dat"), task);
}

TEST_F(DataFolderTest, TheCopyThatHoldsTheFolderRemovesLeftoversOfAKilledSaveAndNoCopy) {
    writeTaskFile("pw");
    writeFile(".data.dat.kagirio-Ab12Cd", "sealed entries of a save that never finished");
    writeFile(".task.dat.kagirio-x9Y8z7", "1\r\n");
    writeFile(".notes.dat.kagirio-Ab12Cd", "not ours");
    // Copies the user made by hand, one named as earlier versions named their temporary files.
    writeFile("data.dat.backup", "a copy");
    writeFile("data.dat.202412", "a copy");
    writeFile("task.dat.Ab12Cd", "a copy");
    const store::Book book(store::KdfParams::cheapest());
    EXPECT_TRUE(windows::claimDataFolder(book, desktop));
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(
        folderNames(),
        QStringList({QStringLiteral(".notes.dat.kagirio-Ab12Cd"), QStringLiteral("data.dat.202412"),
                     QStringLiteral("data.dat.backup"), QStringLiteral("kagirio.lock"),
                     QStringLiteral("task.dat"), QStringLiteral("task.dat.Ab12Cd")}));
}

}  // namespace
}  // namespace kagirio::testing
