// One copy of the program per data folder, and what a killed save left behind.
#include <functional>

#include <QDir>
#include <QFile>

#include "WindowTest.h"
#include "startup/DataFolder.h"
#include "store/Book.h"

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
    const store::Book first(std::filesystem::current_path(), store::KdfParams::cheapest());
    ASSERT_EQ(first.folderState(), store::FolderLock::State::Held);
    const QStringList before = folderNames();
    const QByteArray task = readFile("task.dat");

    const store::Book second(std::filesystem::current_path(),
                             store::KdfParams::cheapest());  // flock: a second open file
    EXPECT_FALSE(startup::claimDataFolder(second, desktop));
    EXPECT_EQ(
        desktop.takeShown(),
        QStringList({QStringLiteral("message: カギリオはすでにこのフォルダーで起動しています。")}));
    EXPECT_EQ(folderNames(), before);
    EXPECT_EQ(readFile("task.dat"), task);
}

TEST_F(DataFolderTest, AFolderHeldByTheCompanionIsNamedAsSuch) {
    writeTaskFile("pw");
    const store::Book companion(std::filesystem::current_path(), store::KdfParams::cheapest(),
                                store::FolderLock::Holder::Companion);
    ASSERT_EQ(companion.folderState(), store::FolderLock::State::Held);
    const QStringList before = folderNames();

    const store::Book window(std::filesystem::current_path(), store::KdfParams::cheapest());
    EXPECT_FALSE(startup::claimDataFolder(window, desktop));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("message: kagirio-cli がこのフォルダーを使用中です。"
                                          "終わってから起動して下さい。")}));
    EXPECT_EQ(folderNames(), before);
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
    const store::Book book(std::filesystem::current_path(), store::KdfParams::cheapest());
    EXPECT_TRUE(startup::claimDataFolder(book, desktop));
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(
        folderNames(),
        QStringList({QStringLiteral(".notes.dat.kagirio-Ab12Cd"), QStringLiteral("data.dat.202412"),
                     QStringLiteral("data.dat.backup"), QStringLiteral("kagirio.lock"),
                     QStringLiteral("task.dat"), QStringLiteral("task.dat.Ab12Cd")}));
}

// Without the lock another copy could be saving unseen (or the folder cannot be written at
// all): the user is told at once, the entries are shown, and nothing is ever written.
TEST_F(DataFolderTest, AFolderThatCannotBeLockedIsReadAndNeverWritten) {
    struct Case {
        const char* name;
        std::function<void()> blockLock;
        QString reason;
    };
    const Case cases[] = {
        {"lock file is a folder", [] { QDir().mkdir(QStringLiteral("kagirio.lock")); },
         QStringLiteral("フォルダーになっています")},
        {"lock file is a link",
         [] { QFile::link(QStringLiteral("elsewhere"), QStringLiteral("kagirio.lock")); },
         QStringLiteral("シンボリックリンクになっています")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().rmdir(QStringLiteral("kagirio.lock"));
        QFile::remove(QStringLiteral("kagirio.lock"));
        c.blockLock();
        writeSettings("30000");
        writeFile("task.dat", "1\r\nSesame\r\n");            // an older file's plain password
        writeFile("data.dat", "Bank\r\n*\r\nme\r\npw\r\n");  // and plain entries
        ProgramWindowsProbe& program = start();
        EXPECT_EQ(
            desktop.takeShown(),
            QStringList({QStringLiteral("error: フォルダーをロックできません（kagirio.lock: ") +
                         c.reason +
                         QStringLiteral("）\nこのフォルダーのデータは表示できますが、"
                                        "この回の変更は保存されません。")}));
        login(QStringLiteral("Sesame"));
        ASSERT_TRUE(program.main().isVisible());
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
        EXPECT_EQ(desktop.takeShown(), QStringList());

        clickRow(0);
        desktop.answer({QStringLiteral("yes")});
        press(program.main(), Qt::Key_D);
        EXPECT_EQ(desktop.takeShown(),
                  QStringList({QStringLiteral("question: 「Bank」のデータを削除しますか？"),
                               QStringLiteral("error: フォルダーをロックできなかったため、"
                                              "保存を止めました。\n削除は保存されていません。")}));
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
        EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\nSesame\r\n"));
        EXPECT_EQ(readFile("data.dat"), QByteArray("Bank\r\n*\r\nme\r\npw\r\n"));
        stop();
    }
}

}  // namespace
}  // namespace kagirio::testing
