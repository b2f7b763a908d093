// The main window's commands, by button and by letter key.
#include "WindowTest.h"
#include "store/SealedText.h"
#include "store/SecretItems.h"
#include "windows/ProgramInfo.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;

class CommandsTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn({{"Mail", "https://mail.example", "me", "pw1"},
                                  {"銀行", "*", "山田", "pw2"},
                                  {"Mail", "https://mail.example/new", "other", "pw3"}});
    }
    MainWindow& mainWindow() { return program->main(); }
    EntryEditor& editor() { return program->editor(); }
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(CommandsTest, AddByButtonOrEitherCaseOfTheLetterOpensTheEditorInAddMode) {
    const std::function<void()> adds[] = {
        [this] { click(mainWindow(), "addButton"); },
        [this] { type(mainWindow(), QStringLiteral("a")); },
        [this] { type(mainWindow(), QStringLiteral("A")); },
    };
    for (const auto& add : adds) {
        editor().hide();
        add();
        EXPECT_TRUE(editor().isVisible());
        EXPECT_EQ(control<QPushButton>(editor(), "submitButton")->text(),
                  QStringLiteral("決定（Insert）"));
        EXPECT_EQ(focused(editor()), control<QLineEdit>(editor(), "titleField"));
    }
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(CommandsTest, ChangeAndDeleteNeedASelection) {
    for (const char* letter : {"c", "d"}) {
        type(mainWindow(), QString::fromLatin1(letter));
        EXPECT_EQ(desktop.takeShown(),
                  QStringList({QStringLiteral("message: 選択されていません！")}));
    }
    EXPECT_FALSE(editor().isVisible());
}

TEST_F(CommandsTest, ChangeFillsTheEditorWithTheEntryOfTheSelectedRow) {
    clickRow(2);
    desktop.answer({kNo});
    type(mainWindow(), QStringLiteral("c"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「Mail」のデータを変更しますか？")}));
    EXPECT_FALSE(editor().isVisible());

    desktop.answer({kYes});
    click(mainWindow(), "changeButton");
    desktop.takeShown();
    ASSERT_TRUE(editor().isVisible());
    EXPECT_EQ(text(editor(), "titleField"), QStringLiteral("Mail"));
    EXPECT_EQ(text(editor(), "urlField"), QStringLiteral("https://mail.example/new"));
    EXPECT_EQ(text(editor(), "loginField"), QStringLiteral("other"));
    EXPECT_EQ(text(editor(), "passwordField"), QStringLiteral("pw3"));
    EXPECT_EQ(control<QPushButton>(editor(), "submitButton")->text(),
              QStringLiteral("変更（Insert）"));
}

TEST_F(CommandsTest, DeleteRemovesTheEntryOfTheSelectedRowAndForgetsTheDisplayedUrl) {
    clickRow(1);
    desktop.answer({kNo});
    type(mainWindow(), QStringLiteral("D"));
    EXPECT_EQ(storedLines("").size(), 12u);

    clickRow(2);
    desktop.answer({kYes});
    type(mainWindow(), QStringLiteral("D"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「銀行」のデータを削除しますか？"),
                           QStringLiteral("question: 「Mail」のデータを削除しますか？")}));
    EXPECT_EQ(storedLines(""),
              (Lines{"Mail", "https://mail.example", "me", "pw1", "銀行", "*", "山田", "pw2"}));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("銀行")}));
    EXPECT_EQ(selectedRow(), -1);
    // The login on display stays until auto-clear.
    EXPECT_EQ(text(mainWindow(), "loginDisplay"), QStringLiteral("other"));
    press(mainWindow(), Qt::Key_H);
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("message: URLが登録されていません！")}));
}

// Two entries of one title, as an older data.dat may hold them: each row stands for its own
// entry, with or without a find, for every command on it.
class SameTitleTest : public WindowTest {
  protected:
    void SetUp() override {
        program =
            &startLoggedIn({{"同じ名前", "https://first.example", "first-user", "FIRST-pass"},
                            {"同じ名前", "https://second.example", "second-user", "SECOND-pass"}});
    }
    MainWindow& mainWindow() { return program->main(); }
    EntryEditor& editor() { return program->editor(); }
    void command(int row, const char* letter) {
        clickRow(row);
        desktop.answer({kYes});
        type(mainWindow(), QString::fromLatin1(letter));
        desktop.takeShown();
    }
    void submitLogin(const QString& login) {
        auto* field = control<QLineEdit>(editor(), "loginField");
        field->setFocus();
        field->selectAll();
        typeInto(field, login);
        press(editor(), Qt::Key_Insert);
    }
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(SameTitleTest, EachRowShowsItsOwnEntryAndOpensItsOwnUrl) {
    struct Case {
        int row;
        const char* login;
        const char* password;
        const char* url;
    };
    const Case cases[] = {{0, "first-user", "FIRST-pass", "https://first.example"},
                          {1, "second-user", "SECOND-pass", "https://second.example"},
                          {0, "first-user", "FIRST-pass", "https://first.example"}};
    for (const Case& c : cases) {
        clickRow(c.row);
        EXPECT_EQ(text(mainWindow(), "loginDisplay"), QString::fromLatin1(c.login));
        EXPECT_EQ(text(mainWindow(), "passwordDisplay"), QString::fromLatin1(c.password));
        type(mainWindow(), QStringLiteral("h"));
        EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("open: ") + c.url}));
    }

    // Found alone, the second is still the second.
    press(mainWindow(), Qt::Key_F, Qt::ControlModifier);
    type(mainWindow(), QStringLiteral("second"));
    ASSERT_EQ(listedTitles(), QStringList({QStringLiteral("同じ名前")}));
    press(mainWindow(), Qt::Key_Return);
    EXPECT_EQ(text(mainWindow(), "loginDisplay"), QStringLiteral("second-user"));
}

TEST_F(SameTitleTest, ChangeOnTheFirstRowChangesTheFirst) {
    command(0, "c");
    EXPECT_EQ(text(editor(), "loginField"), QStringLiteral("first-user"));
    EXPECT_EQ(text(editor(), "passwordField"), QStringLiteral("FIRST-pass"));
    submitLogin(QStringLiteral("first-changed"));
    EXPECT_EQ(storedLines(""),
              (Lines{"同じ名前", "https://second.example", "second-user", "SECOND-pass", "同じ名前",
                     "https://first.example", "first-changed", "FIRST-pass"}));
}

// The change of the second goes to the second, though the first was deleted meanwhile and the
// second no longer stands where it stood.
TEST_F(SameTitleTest, DeleteOnTheFirstRowDeletesTheFirstAndAChangeOpenMeanwhileKeepsItsEntry) {
    command(1, "c");
    EXPECT_EQ(text(editor(), "loginField"), QStringLiteral("second-user"));
    command(0, "d");
    EXPECT_EQ(storedLines(""),
              (Lines{"同じ名前", "https://second.example", "second-user", "SECOND-pass"}));
    submitLogin(QStringLiteral("second-changed"));
    EXPECT_EQ(storedLines(""),
              (Lines{"同じ名前", "https://second.example", "second-changed", "SECOND-pass"}));
}

// What a program stored through the desktop's secret store is listed like any entry, and the
// user deletes it like any: the entry goes, with everything it kept beside its lines.
class StoredItemTest : public WindowTest {};

TEST_F(StoredItemTest, AnItemIsListedAndDeletedLikeAnyEntry) {
    writeTaskFile("");
    writeSettings("30000");
    writeEntries("", {{"手で", "*", "*", "pw"}});
    {
        store::Book storing(std::filesystem::current_path(), store::KdfParams::cheapest());
        storing.readPasswordFile();
        ASSERT_TRUE(storing.logInHere(store::Secret(std::string())));
        store::SecretItems(storing).create(
            "git", {{"protocol", "https"}, {"server", "example.jp"}, {"user", "taro"}},
            store::ItemSecret{"\xFF"}, false);
    }
    ProgramWindowsProbe& program = start();
    login(QString());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("手で"), QStringLiteral("git")}));
    clickRow(1);
    desktop.answer({kYes});
    type(program.main(), QStringLiteral("d"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「git」のデータを削除しますか？")}));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("手で")}));
    EXPECT_EQ(storedLines(""), (Lines{"手で", "*", "*", "pw"}));
    EXPECT_TRUE(store::SecretItems(book()).search({}).empty());
    EXPECT_EQ(store::sealed::readHeader(readFile("data.dat").toStdString())->version,
              store::sealed::kVersion);
}

TEST_F(CommandsTest, DeletingTheOnlyEntryLeavesAnEmptyListAndAnEmptyFile) {
    for (int i = 0; i < 3; ++i) {
        clickRow(0);
        desktop.answer({kYes});
        click(mainWindow(), "deleteButton");
    }
    EXPECT_EQ(listedTitles(), QStringList());
    EXPECT_EQ(storedLines(""), Lines());
}

TEST_F(CommandsTest, DeleteAllAsksTwiceAndOnlyTwoYesesDelete) {
    clickRow(1);
    const QString first = QStringLiteral("question: 全データを削除しますか？");
    const QString second =
        QStringLiteral("question: 念のためにもう一度聞きますが、本当に全部削除しますか？");
    desktop.answer({kNo});
    type(mainWindow(), QStringLiteral("k"));
    desktop.answer({kYes, kNo});
    type(mainWindow(), QStringLiteral("K"));
    EXPECT_EQ(desktop.takeShown(), QStringList({first, first, second}));
    EXPECT_EQ(storedLines("").size(), 12u);

    desktop.answer({kYes, kYes});
    click(mainWindow(), "deleteAllButton");
    EXPECT_EQ(desktop.takeShown(),
              QStringList({first, second, QStringLiteral("message: すべて削除しました！")}));
    EXPECT_EQ(listedTitles(), QStringList());
    EXPECT_EQ(storedLines(""), Lines());
    // The display is not emptied.
    EXPECT_EQ(text(mainWindow(), "loginDisplay"), QStringLiteral("山田"));
}

TEST_F(CommandsTest, OpenUrlHandsTheDisplayedUrlToTheDesktop) {
    clickRow(1);
    type(mainWindow(), QStringLiteral("h"));  // the unfilled marker goes as it is and does nothing
    clickRow(2);
    click(mainWindow(), "openUrlButton");
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("open: *"),
                                                QStringLiteral("open: https://mail.example/new")}));
}

// A desktop with no browser or opener: the user is told, for an entry's URL and the home page.
TEST_F(CommandsTest, AUrlNoProgramOpensIsSaidInABox) {
    desktop.opensUrls = false;
    clickRow(0);
    type(mainWindow(), QStringLiteral("h"));
    desktop.answer({kYes});
    click(mainWindow(), "banner");
    const QString none = QStringLiteral("message: URL を開くプログラムが見つかりません。");
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("open: https://mail.example"), none,
                           QStringLiteral("question: 制作ホームページ「Lunaforgeへ行きますか？"),
                           QStringLiteral("open: ") + windows::kHomePage, none}));
}

TEST_F(CommandsTest, BannerAsksBeforeOpeningTheHomePageAndPanelExplainsTheKeys) {
    desktop.answer({kNo, kYes});
    click(mainWindow(), "banner");
    click(mainWindow(), "banner");
    click(mainWindow(), "keyHelp");
    const QString question = QStringLiteral("question: 制作ホームページ「Lunaforgeへ行きますか？");
    EXPECT_EQ(desktop.takeShown(),
              QStringList({question, question, QStringLiteral("open: ") + windows::kHomePage,
                           QStringLiteral("message: 「↑」リスト移動（上）、「↓」リスト移動（下）、"
                                          "「Enter」選択された項目のデータ表示")}));
}

TEST_F(CommandsTest, QuitByButtonOrLetterEndsTheProgram) {
    type(mainWindow(), QStringLiteral("Q"));
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
    click(mainWindow(), "quitButton");
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
}

}  // namespace
}  // namespace kagirio::testing
