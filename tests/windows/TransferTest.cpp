// Export ("e") and import ("i") in the main window, through the scripted file dialogs, and the
// context menu that lists every command.
#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>

#include "KeePassXcCli.h"
#include "WindowTest.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;
const QString kExportQuestion = QStringLiteral(
    "question, no by default: "
    "書き出したファイルは暗号化されません。パスワードもそのまま読める形で保存され"
    "ますので、取り扱いにご注意のうえ、使い終わったら削除してください。\n\n"
    "書き出しますか？");
const QString kSaveDialog = QStringLiteral("save file: 書き出し");
const QString kReadDialog = QStringLiteral("read file: 読み込み");

class TransferTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn({{"銀行", "https://bank.example/?a=1&b=2", "山田", "p\"a,ss"},
                                  {"Mail", "*", "*", "pw"}});
    }
    MainWindow& mainWindow() { return program->main(); }
    // An import by "i" with the boxes answered as given (the file first), its reading done:
    // what the user was shown.
    QStringList importAnswering(std::initializer_list<QString> answers) {
        desktop.answer(answers);
        type(mainWindow(), QStringLiteral("i"));
        runtime.finishWork();
        return desktop.takeShown();
    }
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(TransferTest, ExportAsksWithNoAsDefaultThenWritesTheChosenFormPrivately) {
    desktop.answer({kNo});
    type(mainWindow(), QStringLiteral("e"));
    desktop.answer({kYes, ScriptedDesktop::kCancel});
    type(mainWindow(), QStringLiteral("E"));
    EXPECT_EQ(desktop.takeShown(), (QStringList{kExportQuestion, kExportQuestion, kSaveDialog}));

    struct Case {
        int filter;
        QByteArray starts;
        QByteArray holds;
    };
    const Case cases[] = {
        {0, "\xEF\xBB\xBF\"Title\",\"Username\",\"Password\",\"URL\"\r\n",
         "\"銀行\",\"山田\",\"p\"\"a,ss\",\"https://bank.example/?a=1&b=2\"\r\n"
         "\"Mail\",\"\",\"pw\",\"\"\r\n"},
        {1, "\"Title\",\"Username\",\"Password\",\"URL\"\r\n\"\x8B\xE2\x8D\x73\"", "\"pw\""},
        {2, "<?xml", "<Value>https://bank.example/?a=1&amp;b=2</Value>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const QString path = QStringLiteral("export-%1").arg(c.filter);
        desktop.answer({kYes, ScriptedDesktop::file(path, c.filter)});
        type(mainWindow(), QStringLiteral("e"));
        EXPECT_EQ(desktop.takeShown(),
                  (QStringList{kExportQuestion, kSaveDialog,
                               QStringLiteral("message: 2 件を書き出しました。")}));
        const QByteArray written = readFile(path.toLatin1().constData());
        EXPECT_TRUE(written.startsWith(c.starts)) << written.left(80).toStdString();
        EXPECT_TRUE(written.contains(c.holds)) << written.toStdString();
        struct stat status {};
        ASSERT_EQ(::stat(path.toLatin1().constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_F(TransferTest, AnExistingFileIsReplacedOnlyWhenTheDialogsQuestionIsAnsweredYes) {
    writeFile("old.csv", "kept");
    desktop.answer({kYes, QStringLiteral("old.csv"), kNo});
    type(mainWindow(), QStringLiteral("e"));
    EXPECT_EQ(desktop.takeShown(),
              (QStringList{kExportQuestion, kSaveDialog, QStringLiteral("replace: old.csv")}));
    EXPECT_EQ(readFile("old.csv"), QByteArray("kept"));

    desktop.answer({kYes, QStringLiteral("old.csv"), kYes});
    type(mainWindow(), QStringLiteral("e"));
    desktop.takeShown();
    EXPECT_TRUE(readFile("old.csv").contains("\"Mail\",\"\",\"pw\",\"\""));
}

// "Replace" answers for a file, not for the book itself: data.dat stays, and nothing is saved.
TEST_F(TransferTest, TheBooksOwnFileIsNeverReplacedByAnExport) {
    const QByteArray book = readFile("data.dat");
    desktop.answer({kYes, QStringLiteral("data.dat"), kYes});
    type(mainWindow(), QStringLiteral("e"));
    EXPECT_EQ(desktop.takeShown(),
              (QStringList{
                  kExportQuestion, kSaveDialog, QStringLiteral("replace: data.dat"),
                  QStringLiteral("error: 書き出し先 data.dat "
                                 "はデータフォルダーのファイルです。別の場所を選んでください。")}));
    EXPECT_EQ(readFile("data.dat"), book);
}

// The file is read off the window's thread: nothing comes in until that work is done.
TEST_F(TransferTest, ImportAppendsEveryRowInOneGoAndTheListKeepsItsFilter) {
    writeFile("in.csv",
              "name,login_username,login_password,login_uri\r\n"
              "Mail,taro,secret,https://mail.example\r\n"
              "Shop,,s2,\r\n");
    type(mainWindow(), QStringLiteral("/"));
    type(mainWindow(), QStringLiteral("mail"));
    mainWindow().setFocus();
    desktop.answer({QStringLiteral("in.csv")});
    type(mainWindow(), QStringLiteral("i"));
    EXPECT_EQ(desktop.takeShown(), QStringList{kReadDialog});
    EXPECT_EQ(storedLines("").size(), 8u);
    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_EQ(desktop.takeShown(),
              QStringList{QStringLiteral(
                  "message: 2 件を読み込みました（同じタイトル 1 件）\n\n"
                  "次の 1 件は、同じタイトルがすでにあるため、タイトルを変えて読み込みました。\n"
                  "「Mail」→「Mail (2)」")});
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Mail"), QStringLiteral("Mail (2)")}));
    const Lines stored = storedLines("");
    EXPECT_EQ(
        Lines(stored.begin() + 8, stored.end()),
        (Lines{"Mail (2)", "https://mail.example", "taro", "secret", "Shop", "*", "*", "s2"}));

    desktop.answer({ScriptedDesktop::kCancel});
    type(mainWindow(), QStringLiteral("I"));
    EXPECT_EQ(desktop.takeShown(), QStringList{kReadDialog});
    EXPECT_EQ(runtime.pendingWork(), 0u);
}

// Rows that cannot come in are listed with their titles and every character the store cannot
// keep; the others come in only when the user says so. A file of nothing but such rows says
// so as before.
TEST_F(TransferTest, AnImportWithRefusedRowsBringsTheOthersOnlyWhenTheUserSaysSo) {
    writeFile("bad.csv",
              "Title,Password\r\n"
              "Good,pw\r\n"
              "No password,\r\n"
              "Café 〜,pw\r\n");
    const QString question = QStringLiteral(
        "question, no by default: 次の 2 件は読み込めません。\n"
        "3 行目「No password」: パスワードがありません。\n"
        "4 行目「Café 〜」: タイトルの「é」(U+00E9)はシフトJISで保存できません。別の文字に置き換"
        "えてください。タイトルの「〜」(U+301C)はシフトJISで保存できません。代わりに「～」"
        "(U+FF5E)を使ってください。\n\n"
        "読み込める 1 件だけを読み込みますか？（「いいえ」では何も読み込みません）");
    EXPECT_EQ(importAnswering({QStringLiteral("bad.csv"), kNo}),
              (QStringList{kReadDialog, question}));
    EXPECT_EQ(storedLines("").size(), 8u);

    EXPECT_EQ(importAnswering({QStringLiteral("bad.csv"), kYes}),
              (QStringList{kReadDialog, question,
                           QStringLiteral("message: 1 件を読み込みました（同じタイトル 0 件）")}));
    EXPECT_EQ(storedLines("").size(), 12u);
    EXPECT_EQ(listedTitles().size(), 3);

    writeFile("worse.csv", "Title,Password\r\nNo password,\r\n");
    EXPECT_EQ(
        importAnswering({QStringLiteral("worse.csv")}),
        (QStringList{kReadDialog,
                     QStringLiteral("error: 読み込めない行があるため、何も読み込みませんでした。\n"
                                    "2 行目: パスワードがありません。")}));
    EXPECT_EQ(storedLines("").size(), 12u);
}

// A file that is not UTF-8 is read as Shift_JIS only when the user, shown its first titles and
// logins as they would be stored, says so: a Windows-1252 file shows half-width katakana
// where its letters were, and the user can say no.
TEST_F(TransferTest, AFileThatIsNotUtf8ComesInAsShiftJisOnlyWhenTheUserSaysSo) {
    writeFile("western.csv", "Title,Username,Password\r\n\xC9t\xC9,user,Pa\xDFwort1\r\n");
    EXPECT_EQ(importAnswering({QStringLiteral("western.csv"), kNo}),
              (QStringList{kReadDialog,
                           QStringLiteral("question, no by default: このファイルは UTF-8 ではあり"
                                          "ません。シフトJIS として読むと、最初の項目は次のように"
                                          "保存されます。\n\nタイトル「ﾉtﾉ」 ログイン「user」\n\n"
                                          "シフトJIS として読み込みますか？")}));
    EXPECT_EQ(storedLines("").size(), 8u);

    writeFile("japanese.csv", "Title,Password\r\n\x83\x4B\x83\x58,pw\r\n");  // ガス
    EXPECT_EQ(importAnswering({QStringLiteral("japanese.csv"), kYes}).size(), 3);
    const Lines stored = storedLines("");
    EXPECT_EQ(Lines(stored.begin() + 8, stored.end()), (Lines{"ガス", "*", "*", "pw"}));

    // A KeePass XML that says it is UTF-8 is never offered as Shift_JIS: one broken sequence
    // ("Caf" and the first byte of "é") refuses it at that byte.
    writeFile("broken.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><Entry>"
              "<String><Key>Title</Key><Value>Caf\xC3</Value></String><String><Key>Password"
              "</Key><Value>pw</Value></String></Entry></Group></Root></KeePassFile>\n");
    EXPECT_EQ(importAnswering({QStringLiteral("broken.xml")}),
              (QStringList{kReadDialog,
                           QStringLiteral("error: UTF-8 のはずのファイルの 2 行目、バイト位置 106 "
                                          "に、UTF-8 として正しくないバイトがあります。何も読み込み"
                                          "ませんでした。")}));
    EXPECT_EQ(storedLines("").size(), 12u);
}

// What the store does not keep is said before anything comes in, and the user chooses.
TEST_F(TransferTest, WhatAnImportWouldLeaveOutIsSaidFirst) {
    writeFile("notes.csv", "Title,Password,Notes\r\nShop,pw,PIN 1234\r\n");
    const QString question = QStringLiteral(
        "question, no by default: カギリオはタイトル、URL、ログイン、パスワードだけを保存しま"
        "す。次のものは読み込まれません。\nメモ: 1 件\n\nこのまま読み込みますか？");
    EXPECT_EQ(importAnswering({QStringLiteral("notes.csv"), kNo}),
              (QStringList{kReadDialog, question}));
    EXPECT_EQ(storedLines("").size(), 8u);

    EXPECT_EQ(importAnswering({QStringLiteral("notes.csv"), kYes}),
              (QStringList{kReadDialog, question,
                           QStringLiteral("message: 1 件を読み込みました（同じタイトル 0 件）")}));
    EXPECT_EQ(storedLines("").size(), 12u);
}

// A pipe or a device is refused before anything is read; a lock while the file is read drops
// what it brings.
TEST_F(TransferTest, OnlyARegularFileIsReadAndALockDropsTheRead) {
    ASSERT_EQ(::mkfifo("pipe.csv", 0600), 0);
    for (const char* name : {"pipe.csv", "/dev/null"}) {
        desktop.answer({QString::fromLatin1(name)});
        type(mainWindow(), QStringLiteral("i"));
        EXPECT_EQ(runtime.pendingWork(), 0u);
        EXPECT_EQ(desktop.takeShown(),
                  (QStringList{kReadDialog,
                               QStringLiteral("error: ファイル %1 は通常のファイルではない（パイプ"
                                              "、デバイス、フォルダーなど）ため、読み込めません。")
                                   .arg(QString::fromLatin1(name))}));
    }

    writeFile("in.csv", "Title,Password\r\nNew,pw\r\n");
    desktop.answer({QStringLiteral("in.csv")});
    type(mainWindow(), QStringLiteral("i"));
    EXPECT_EQ(runtime.pendingWork(), 1u);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    type(mainWindow(), QStringLiteral("l"));
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    runtime.finishWork();
    EXPECT_EQ(desktop.takeShown(), QStringList{kReadDialog});
    EXPECT_EQ(storedLines("").size(), 8u);
}

// Moving in from KeePassXC through the window: its XML and its CSV export of a database with
// two groups that each hold a "Mail", one with notes and a one-time password, each into the
// same book. The window says what is left out first; both entries come in under their
// groups' paths, as the book has a "Mail", and the list reaches each.
TEST_F(TransferTest, MovingInFromKeePassXcKeepsEveryEntryReachable) {
    const std::string keePassXc = kagirio::testing::keePassXcCli();
    if (keePassXc.empty()) {
        GTEST_SKIP() << kagirio::testing::kNoKeePassXc;
    }
    writeFile("in.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Root><Group><Name>Root"
              "</Name><Group><Name>仕事</Name><Entry>"
              "<String><Key>Title</Key><Value>Mail</Value></String>"
              "<String><Key>UserName</Key><Value>work</Value></String>"
              "<String><Key>Password</Key><Value>w-pass</Value></String>"
              "<String><Key>Notes</Key><Value>内線 1234</Value></String>"
              "<String><Key>otp</Key><Value>otpauth://totp/x?secret=JBSWY3DPEHPK3PXP</Value>"
              "</String></Entry></Group><Group><Name>個人</Name><Entry>"
              "<String><Key>Title</Key><Value>Mail</Value></String>"
              "<String><Key>UserName</Key><Value>home</Value></String>"
              "<String><Key>Password</Key><Value>h-pass</Value></String>"
              "</Entry></Group></Group></Root></KeePassFile>\n");
    kagirio::testing::runCommand(keePassXc +
                                 " import -q --set-key-file book.key -t 100 in.xml book.kdbx");
    for (const char* format : {"xml", "csv"}) {
        SCOPED_TRACE(format);
        const std::string file = std::string("keepassxc.") + format;
        writeFile(file.c_str(), QByteArray::fromStdString(kagirio::testing::runCommand(
                                    keePassXc + " export -q --no-password -k book.key -f " +
                                    format + " book.kdbx")));
        stop();
        program = &startLoggedIn({{"銀行", "https://bank.example/?a=1&b=2", "山田", "p\"a,ss"},
                                  {"Mail", "*", "*", "pw"}});
        EXPECT_EQ(
            importAnswering({QString::fromStdString(file), kYes}),
            (QStringList{
                kReadDialog,
                QStringLiteral("question, no by default: カギリオはタイトル、URL、ログイン、パ"
                               "スワードだけを保存します。次のものは読み込まれません。\n"
                               "メモ: 1 件\nワンタイムパスワード（TOTP）: 1 件\n"
                               "グループ（すべて一つの一覧になります）: 2 件\n\n"
                               "このまま読み込みますか？"),
                QStringLiteral("message: 2 件を読み込みました（同じタイトル 2 件）\n\n"
                               "次の 2 件は、同じタイトルがすでにあるため、タイトルを変えて読み"
                               "込みました。\n「Mail」→「仕事/Mail」\n「Mail」→「個人/Mail」"),
            }));
        EXPECT_EQ(listedTitles(),
                  (QStringList{QStringLiteral("銀行"), QStringLiteral("Mail"),
                               QStringLiteral("仕事/Mail"), QStringLiteral("個人/Mail")}));
        const Lines stored = storedLines("");
        EXPECT_EQ(Lines(stored.begin() + 8, stored.end()),
                  (Lines{"仕事/Mail", "*", "work", "w-pass", "個人/Mail", "*", "home", "h-pass"}));
        clickRow(2);
        EXPECT_EQ(text(mainWindow(), "loginDisplay"), QStringLiteral("work"));
        clickRow(3);
        EXPECT_EQ(text(mainWindow(), "loginDisplay"), QStringLiteral("home"));
    }
}

TEST_F(TransferTest, TheContextMenuListsEveryCommandWithItsKeyAndRunsIt) {
    auto* menu = control<QMenu>(mainWindow(), "commandMenu");
    // Through the window system, which turns a right click into a context menu event.
    QTest::mouseClick(mainWindow().windowHandle(), Qt::RightButton, {}, QPoint(40, 130));
    ASSERT_TRUE(menu->isVisible());
    QStringList lines;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            lines << action->text();
        }
    }
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("追加\tA"), QStringLiteral("変更\tC"), QStringLiteral("削除\tD"),
                  QStringLiteral("全削除\tK"), QStringLiteral("URL を開く\tH"),
                  QStringLiteral("検索\tCtrl+F、/"), QStringLiteral("ログイン名をコピー\tCtrl+B"),
                  QStringLiteral("パスワードをコピー\tCtrl+C"), QStringLiteral("書き出し…\tE"),
                  QStringLiteral("読み込み…\tI"), QStringLiteral("ロック\tL、Ctrl+L"),
                  QStringLiteral("マスターパスワードの変更…\tP"),
                  QStringLiteral("キー操作の説明\t"), QStringLiteral("終了\tQ")}));
    QAction* const help = menu->actions()[menu->actions().size() - 2];
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(help).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(desktop.takeShown(),
              QStringList{QStringLiteral("message: 「↑」リスト移動（上）、「↓」リスト移動（下）、"
                                         "「Enter」選択された項目のデータ表示")});

    // The menu key: the window system turns it into this event (offscreen has no keyboard of
    // its own to do so).
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(40, 130),
                              mainWindow().mapToGlobal(QPoint(40, 130)));
    QCoreApplication::sendEvent(&mainWindow(), &menuKey);
    ASSERT_TRUE(menu->isVisible());
    press(*menu, Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace
}  // namespace kagirio::testing
