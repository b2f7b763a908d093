// Export ("e") and import ("i") in the main window, through the scripted file dialogs, and the
// context menu that lists every command.
#include <sys/stat.h>

#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>

#include "WindowTest.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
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
    ProgramWindows* program = nullptr;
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
    EXPECT_EQ(desktop.takeShown(),
              (QStringList{kReadDialog,
                           QStringLiteral("message: 2 件を読み込みました（同じタイトル 1 件）")}));
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Mail"), QStringLiteral("Mail")}));
    const Lines stored = storedLines("");
    EXPECT_EQ(Lines(stored.begin() + 8, stored.end()),
              (Lines{"Mail", "https://mail.example", "taro", "secret", "Shop", "*", "*", "s2"}));

    desktop.answer({ScriptedDesktop::kCancel});
    type(mainWindow(), QStringLiteral("I"));
    EXPECT_EQ(desktop.takeShown(), QStringList{kReadDialog});
}

TEST_F(TransferTest, AnImportWithARefusedRowStoresNothingAndSaysWhichRows) {
    writeFile("bad.csv",
              "Title,Password\r\n"
              "Good,pw\r\n"
              "No password,\r\n"
              "Wave 〜,pw\r\n");
    desktop.answer({QStringLiteral("bad.csv")});
    type(mainWindow(), QStringLiteral("i"));
    EXPECT_EQ(
        desktop.takeShown(),
        (QStringList{kReadDialog,
                     QStringLiteral("error: 読み込めない行があるため、何も読み込みませんでした。\n"
                                    "3 行目: パスワードがありません。\n"
                                    "4 行目: タイトルの「〜」(U+301C)はシフトJISで保存できま"
                                    "せん。代わりに「～」(U+FF5E)を使ってください。")}));
    EXPECT_EQ(storedLines("").size(), 8u);
    EXPECT_EQ(listedTitles().size(), 2);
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
