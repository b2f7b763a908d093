// A save that fails (a full disk) changes nothing anywhere: not the entries, the list, the
// display nor the file; and once there is room again, every command acts on what is shown.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>

#include "FolderNotFlushed.h"
#include "WindowTest.h"
#include "store/PosixCalls.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;

// Every write fails as on a full disk while it lives.
class FullDisk {
  public:
    FullDisk() : saved_(store::posixCalls()) {
        store::posixCalls().write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    ~FullDisk() { store::posixCalls() = saved_; }

  private:
    const store::PosixCalls saved_;
};

class FailedSaveTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn({{"Mail", "https://mail.example", "me", "pw1"},
                                  {"銀行", "*", "山田", "pw2"},
                                  {"Shop", "*", "s", "pw3"}});
    }
    MainWindow& mainWindow() { return program->main(); }
    EntryEditor& editor() { return program->editor(); }
    void fillPassword(const QString& password) {
        auto* field = control<QLineEdit>(editor(), "passwordField");
        field->setFocus();
        field->clear();
        typeInto(field, password);
    }
    // What the user sees and what is stored.
    struct Seen {
        QStringList titles;
        int selected;
        QString login;
        QString password;
        QByteArray file;
    };
    // Copies of their own: the display wipes the characters it lets go of.
    Seen seen() {
        const QString login = text(mainWindow(), "loginDisplay");
        const QString password = text(mainWindow(), "passwordDisplay");
        return {listedTitles(), selectedRow(), QString(login.constData(), login.size()),
                QString(password.constData(), password.size()), readFile("data.dat")};
    }
    // Runs the command while its save must fail, and checks that nothing changed anywhere.
    void runFailing(const std::function<void()>& command, bool backupBlocked,
                    const QString& notSaved);
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(FailedSaveTest, EveryCommandLeavesEverythingAsItWasAndSaysWhatWasNotSaved) {
    struct Case {
        const char* name;
        std::function<void()> command;
        QString notSaved;
    };
    const Case cases[] = {
        {"add",
         [this] {
             type(mainWindow(), QStringLiteral("a"));
             typeInto(control<QLineEdit>(editor(), "titleField"), QStringLiteral("新規"));
             fillPassword(QStringLiteral("np"));
             press(editor(), Qt::Key_Insert);
         },
         QStringLiteral("追加は保存されていません。")},
        {"change",
         [this] {
             desktop.answer({kYes});
             type(mainWindow(), QStringLiteral("c"));
             fillPassword(QStringLiteral("changed"));
             press(editor(), Qt::Key_Insert);
         },
         QStringLiteral("変更は保存されていません。")},
        {"delete",
         [this] {
             desktop.answer({kYes});
             type(mainWindow(), QStringLiteral("d"));
         },
         QStringLiteral("削除は保存されていません。")},
        {"delete all",
         [this] {
             desktop.answer({kYes, kYes});
             type(mainWindow(), QStringLiteral("k"));
         },
         QStringLiteral("全削除は保存されていません。")},
    };
    // The disk is full, or the file a save replaces cannot be kept in the backups first
    // (a file in the place of the folder backups/).
    for (const bool backupBlocked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (backupBlocked ? ", no backup" : ", full disk"));
            runFailing(c.command, backupBlocked, c.notSaved);
        }
    }
}

void FailedSaveTest::runFailing(const std::function<void()>& command, bool backupBlocked,
                                const QString& notSaved) {
    clickRow(1);
    const Seen before = seen();
    {
        std::optional<FullDisk> full;
        if (backupBlocked) {
            QDir(QStringLiteral("backups")).removeRecursively();
            writeFile("backups", "not a folder");
        } else {
            full.emplace();
        }
        command();
    }
    QFile::remove(QStringLiteral("backups"));
    const QStringList shown = desktop.takeShown();
    ASSERT_FALSE(shown.isEmpty());
    const QString report =
        backupBlocked
            ? QStringLiteral("バックアップを作成できません（backups: フォルダーではありません）")
            : QStringLiteral("ストリームへの書き込みエラー");
    EXPECT_EQ(shown.back(), QStringLiteral("error: ") + report + QStringLiteral("\n") + notSaved);
    const Seen after = seen();
    EXPECT_EQ(after.titles, before.titles);
    EXPECT_EQ(after.selected, before.selected);
    EXPECT_EQ(after.login, before.login);
    EXPECT_EQ(after.password, before.password);
    EXPECT_EQ(after.file, before.file);
    EXPECT_EQ(storedLines(""), (Lines{"Mail", "https://mail.example", "me", "pw1", "銀行", "*",
                                      "山田", "pw2", "Shop", "*", "s", "pw3"}));
    editor().close();
}

// Once there is room again: the add that failed is not refused as a duplicate, and a delete
// removes the selected entry, not another one, and nothing the failed commands tried.
TEST_F(FailedSaveTest, AfterRoomIsFreedTheSameCommandsDoWhatTheListShows) {
    clickRow(2);
    {
        const FullDisk full;
        desktop.answer({kYes});
        type(mainWindow(), QStringLiteral("d"));
        type(mainWindow(), QStringLiteral("a"));
        typeInto(control<QLineEdit>(editor(), "titleField"), QStringLiteral("新規"));
        fillPassword(QStringLiteral("np"));
        press(editor(), Qt::Key_Insert);
    }
    EXPECT_EQ(desktop.takeShown().size(), 3);  // the question and two reports

    press(editor(), Qt::Key_Insert);  // the same addition, now with room
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_FALSE(editor().isVisible());
    clickRow(1);
    EXPECT_EQ(text(mainWindow(), "passwordDisplay"), QStringLiteral("pw2"));
    desktop.answer({kYes});
    type(mainWindow(), QStringLiteral("d"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「銀行」のデータを削除しますか？")}));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Shop"),
                                           QStringLiteral("新規")}));
    EXPECT_EQ(storedLines(""), (Lines{"Mail", "https://mail.example", "me", "pw1", "Shop", "*", "s",
                                      "pw3", "新規", "*", "*", "np"}));
}

// A save in place whose folder could not be flushed is made: the editor closes, the list and
// data.dat hold the entry, and a box then says that it may not survive a power cut.
TEST_F(FailedSaveTest, AnAdditionWhoseFolderFlushAloneFailedIsMadeAndTold) {
    {
        const FolderNotFlushed notFlushed;
        type(mainWindow(), QStringLiteral("a"));
        typeInto(control<QLineEdit>(editor(), "titleField"), QStringLiteral("新規"));
        fillPassword(QStringLiteral("np"));
        press(editor(), Qt::Key_Insert);
    }
    EXPECT_FALSE(editor().isVisible());
    EXPECT_TRUE(listedTitles().contains(QStringLiteral("新規")));
    EXPECT_EQ(storedLines("").back(), "np");
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown += desktop.takeShown();
            return !shown.isEmpty();
        },
        30000));
    EXPECT_EQ(shown,
              QStringList({QStringLiteral(
                  "error: ファイル data.dat "
                  "は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした"
                  "（Input/output error）。\n"
                  "変更は保存しましたが、停電などで電源が切れると失われるおそれがあります。")}));
}

// An import in place whose folder could not be flushed is made alike: the list and data.dat
// hold what it brought, and its report is followed by the same box, never by one that says
// the import is not saved.
TEST_F(FailedSaveTest, AnImportWhoseFolderFlushAloneFailedIsMadeAndTold) {
    writeFile("in.csv", "Title,Password\r\n新規,np\r\n");
    desktop.answer({QStringLiteral("in.csv")});
    type(mainWindow(), QStringLiteral("i"));
    {
        const FolderNotFlushed notFlushed;
        ASSERT_EQ(runtime.finishWork(), 1);
    }
    EXPECT_TRUE(listedTitles().contains(QStringLiteral("新規")));
    EXPECT_EQ(storedLines("").back(), "np");
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown += desktop.takeShown();
            return !shown.isEmpty() && shown.back().startsWith(QStringLiteral("error: "));
        },
        30000));
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("read file: 読み込み"),
                           QStringLiteral("message: 1 件を読み込みました（同じタイトル 0 件）"),
                           QStringLiteral("error: ファイル data.dat "
                                          "は書き込みましたが、フォルダーへの記録をディスクに確"
                                          "定できませんでした（Input/output error）。\n"
                                          "変更は保存しましたが、停電などで電源が切れると失われ"
                                          "るおそれがあります。")}));
}

// An older plain file that cannot be sealed at the first login (a full disk, a read-only
// folder) still lists its entries; the user is told that nothing is saved, and nothing is.
TEST_F(WindowTest, APlainEntryFileThatCannotBeSealedIsShownAndNeverOverwritten) {
    const QByteArray plain = "Bank\r\n*\r\nme\r\npw\r\n";
    writeTaskFile("");
    writeSettings("30000");
    writeFile("data.dat", plain);
    ProgramWindowsProbe& program = start();
    {
        const FullDisk full;
        login(QString());
    }
    ASSERT_TRUE(program.main().isVisible());
    EXPECT_EQ(
        desktop.takeShown(),
        QStringList({QStringLiteral("error: ストリームへの書き込みエラー\n"
                                    "古い形式の data.dat を暗号化して保存できませんでした。"
                                    "データは表示しますが、この回の変更は保存されません。")}));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));

    clickRow(0);
    desktop.answer({QStringLiteral("yes")});
    press(program.main(), Qt::Key_D);
    EXPECT_EQ(desktop.takeShown().back(),
              QStringLiteral("error: 古い形式の data.dat を暗号化して保存できなかったため、"
                             "保存を止めました。\n削除は保存されていません。"));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
    EXPECT_EQ(readFile("data.dat"), plain);
}

}  // namespace
}  // namespace kagirio::testing
