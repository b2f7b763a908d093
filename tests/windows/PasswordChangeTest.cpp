// The change of master password ("p" in the main window), and logging in after one, or after a
// backup was copied back over data.dat.
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <filesystem>

#include "FolderNotFlushed.h"
#include "StoreFixtures.h"
#include "WindowTest.h"
#include "store/Cp932.h"
#include "store/PasswordFile.h"

namespace kagirio::testing {
namespace {

const QString kQuestion = QStringLiteral("question: マスターパスワードを変更しますか？");
const QString kCurrent = QStringLiteral("prompt: 現在のマスターパスワードを入力してください");
const QString kNew = QStringLiteral("prompt: 新しいマスターパスワードを入力してください");
const QString kAgain =
    QStringLiteral("prompt: 確認のため、新しいマスターパスワードをもう一度入力してください");
const QString kNoPassword = QStringLiteral("question: マスターパスワードなしにしますか？");
const QString kWrongCurrent = QStringLiteral("message: 現在のマスターパスワードが違います。");
const QString kChanged = QStringLiteral("message: マスターパスワードを変更しました。");

class PasswordChangeTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn(
            {{"Mail", "https://mail.example", "me", "pw1"}, {"銀行", "*", "山田", "pw2"}}, "30000",
            "old");
    }
    MainWindow& mainWindow() { return program->main(); }
    bool incorrectShown() {
        return control<QLabel>(program->login(), "incorrectLabel")->isVisibleTo(&program->login());
    }
    // Ends this run and starts the next, at the login window.
    void restart() {
        stop();
        program = &start();
    }
    static bool taskFileTakes(const std::string& password) {
        store::PasswordFile file(std::filesystem::current_path());
        file.load();
        return file.passwordCheck()(password);
    }
    static std::vector<std::string> backups() {
        std::vector<std::string> names;
        if (std::filesystem::exists(store::testing::ownBackups())) {
            for (const auto& item :
                 std::filesystem::directory_iterator(store::testing::ownBackups())) {
                names.push_back(item.path().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    ProgramWindowsProbe* program = nullptr;
};

// Every way out before the change is made leaves both files as they were; only a current
// password that could be one of ours costs a derivation, off the window's thread.
TEST_F(PasswordChangeTest, EveryAnswerThatEndsTheCommandChangesNothing) {
    struct Case {
        const char* name;
        QStringList answers;
        QStringList shown;  // after the question and the prompts answered
        int work;
    };
    const QString kCancel = ScriptedDesktop::kCancel;
    const Case cases[] = {
        {"question answered no", {kNo}, {kQuestion}, 0},
        {"current password cancelled", {kYes, kCancel}, {kQuestion, kCurrent}, 0},
        {"new password cancelled", {kYes, "old", kCancel}, {kQuestion, kCurrent, kNew}, 0},
        {"confirmation cancelled",
         {kYes, "old", "new", kCancel},
         {kQuestion, kCurrent, kNew, kAgain},
         0},
        {"the two new ones differ",
         {kYes, "old", "new", "New"},
         {kQuestion, kCurrent, kNew, kAgain,
          QStringLiteral("message: 新しいマスターパスワードが一致しません。")},
         0},
        {"a character task.dat cannot hold",
         {kYes, "old", "新しい〜", "新しい〜"},
         {kQuestion, kCurrent, kNew, kAgain,
          QStringLiteral("message: 「〜」は保存できません。「～」を使ってください。")},
         0},
        {"no password from now on, answered no",
         {kYes, "old", "", "", kNo},
         {kQuestion, kCurrent, kNew, kAgain, kNoPassword},
         0},
        {"wrong current password",
         {kYes, "Old", "new", "new"},
         {kQuestion, kCurrent, kNew, kAgain, kWrongCurrent},
         1},
        {"current password with a character no password has",
         {kYes, "〜", "new", "new"},
         {kQuestion, kCurrent, kNew, kAgain, kWrongCurrent},
         0},
    };
    const QByteArray data = readFile("data.dat");
    const QByteArray task = readFile("task.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& answer : c.answers) {
            desktop.answer({answer});
        }
        type(mainWindow(), QStringLiteral("p"));
        EXPECT_EQ(runtime.finishWork(), c.work);
        EXPECT_EQ(desktop.takeShown(), c.shown);
        EXPECT_EQ(readFile("data.dat"), data);
        EXPECT_EQ(readFile("task.dat"), task);
        EXPECT_TRUE(backups().empty());
    }
}

TEST_F(PasswordChangeTest, TheNewPasswordTakesOverAndTheReplacedFileIsKept) {
    const QByteArray old = readFile("data.dat");
    desktop.answer(
        {kYes, QStringLiteral("old"), QStringLiteral("新しいpass"), QStringLiteral("新しいpass")});
    type(mainWindow(), QStringLiteral("P"));
    EXPECT_EQ(desktop.takeShown(), QStringList({kQuestion, kCurrent, kNew, kAgain}));
    // The derivations run off the window's thread, with the wait cursor; meanwhile a second
    // "p" asks nothing.
    ASSERT_EQ(runtime.pendingWork(), 1u);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    type(mainWindow(), QStringLiteral("p"));
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(desktop.takeShown(), QStringList({kChanged}));
    const std::string chosen = *store::cp932::encode("新しいpass");  // as the files hold it
    EXPECT_EQ(storedLines(chosen).size(), 8u);
    EXPECT_TRUE(taskFileTakes(chosen));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(readFile(backups().front().c_str()), old);

    restart();
    login(QStringLiteral("old"));
    EXPECT_TRUE(incorrectShown());
    login(QStringLiteral("新しいpass"));
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("銀行")}));
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

// A change whose data.dat is in place under the new password but whose folder could not be
// flushed is made: the new password holds, now and at the next start, and the user is told
// that it is changed and that a power cut may bring the old one back, never that it is not.
TEST_F(PasswordChangeTest, AChangeWhoseFolderFlushAloneFailedIsMadeAndTold) {
    desktop.answer(
        {kYes, QStringLiteral("old"), QStringLiteral("新しいpass"), QStringLiteral("新しいpass")});
    type(mainWindow(), QStringLiteral("p"));
    EXPECT_EQ(desktop.takeShown(), QStringList({kQuestion, kCurrent, kNew, kAgain}));
    {
        const FolderNotFlushed notFlushed;
        EXPECT_EQ(runtime.finishWork(), 1);
    }
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown += desktop.takeShown();
            return !shown.isEmpty() && shown.back().startsWith(QStringLiteral("error: "));
        },
        30000));
    EXPECT_EQ(shown, QStringList({kChanged,
                                  QStringLiteral("error: ファイル data.dat は書き込みましたが、フォ"
                                                 "ルダーへの記録をディスクに確定できませんでした（"
                                                 "Input/output error）。\n"
                                                 "ファイル task.dat は書き込みましたが、フォルダー"
                                                 "への記録をディスクに確定できませんでした（Input/"
                                                 "output error）。\n"
                                                 "マスターパスワードは変更しましたが、停電などで電"
                                                 "源が切れると、変更前のパスワードに戻るおそれがあ"
                                                 "ります。")}));
    const std::string chosen = *store::cp932::encode("新しいpass");
    EXPECT_EQ(storedLines(chosen).size(), 8u);
    EXPECT_TRUE(taskFileTakes(chosen));

    restart();
    login(QStringLiteral("old"));
    EXPECT_TRUE(incorrectShown());
    login(QStringLiteral("新しいpass"));
    EXPECT_TRUE(program->main().isVisible());
}

TEST_F(PasswordChangeTest, AnEmptyNewPasswordMeansNoneOnceTheUserSaysSo) {
    desktop.answer({kYes, QStringLiteral("old"), QString(), QString(), kYes});
    type(mainWindow(), QStringLiteral("p"));
    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_EQ(desktop.takeShown(),
              QStringList({kQuestion, kCurrent, kNew, kAgain, kNoPassword, kChanged}));
    EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\n\r\n"));

    restart();
    EXPECT_EQ(focused(program->login()), control<QPushButton>(program->login(), "loginButton"));
    login(QString());
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_EQ(storedLines("").size(), 8u);
}

TEST_F(PasswordChangeTest, NothingIsAskedWhenNothingCanBeSaved) {
    stop();
    writeEntries("other", {{"Mail", "*", "me", "pw"}});
    program = &start();
    login(QStringLiteral("old"));
    desktop.takeShown();  // data.dat does not open
    type(mainWindow(), QStringLiteral("p"));
    EXPECT_EQ(
        desktop.takeShown(),
        QStringList({QStringLiteral("error: ファイル data.dat "
                                    "を読み取れなかったため、上書きしないよう保存を止めました。\n"
                                    "マスターパスワードは変更されていません。")}));
}

// A backup copied back over data.dat (with the program closed) opens with the password of its
// time, and task.dat follows it; the later password only reaches a data.dat it cannot open.
TEST_F(PasswordChangeTest, ABackupCopiedBackOpensWithThePasswordOfItsTimeAndTaskDatFollows) {
    desktop.answer({kYes, QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")});
    type(mainWindow(), QStringLiteral("p"));
    runtime.finishWork();
    EXPECT_EQ(desktop.takeShown().last(), kChanged);
    desktop.answer({kYes});
    clickRow(0);
    type(mainWindow(), QStringLiteral("d"));  // saved under the new password
    desktop.takeShown();
    ASSERT_EQ(backups().size(), 2u);
    const std::string sealedUnderOld = backups().front();  // the one the change replaced
    restart();
    std::filesystem::copy_file(sealedUnderOld, "data.dat",
                               std::filesystem::copy_options::overwrite_existing);

    login(QStringLiteral("new"));  // task.dat still takes it, but data.dat does not open
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral(
                  "error: ファイル data.dat "
                  "を読み取れません（パスワードが違うか、ファイルが壊れています）。")}));
    EXPECT_EQ(listedTitles(), QStringList());
    restart();
    login(QStringLiteral("old"));
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("銀行")}));
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_TRUE(taskFileTakes("old"));
    EXPECT_FALSE(taskFileTakes("new"));
}

// A lock while the change derives drops its answer: both files stay as they were, no box
// comes up over the login window, and the old password still opens everything.
TEST_F(PasswordChangeTest, ALockDuringTheDerivationsDropsTheChange) {
    const QByteArray entries = readFile("data.dat");
    const QByteArray task = readFile("task.dat");
    desktop.answer({kYes, QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")});
    type(mainWindow(), QStringLiteral("p"));
    ASSERT_EQ(runtime.pendingWork(), 1u);
    type(mainWindow(), QStringLiteral("l"));
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    runtime.finishWork();
    EXPECT_EQ(desktop.takeShown(), (QStringList{kQuestion, kCurrent, kNew, kAgain}));
    EXPECT_EQ(readFile("data.dat"), entries);
    EXPECT_EQ(readFile("task.dat"), task);
    login(QStringLiteral("old"));
    EXPECT_TRUE(mainWindow().isVisible());
}

}  // namespace
}  // namespace kagirio::testing
