// The main window's commands, by button and by letter key.
#include "WindowTest.h"
#include "windows/ProgramInfo.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

class CommandsTest : public WindowTest {
  protected:
    void SetUp() override {
        program = &startLoggedIn({{"Mail", "https://mail.example", "me", "pw1"},
                                  {"銀行", "*", "山田", "pw2"},
                                  {"Mail", "https://mail.example/new", "other", "pw3"}});
    }
    MainWindow& mainWindow() { return program->main(); }
    EntryEditor& editor() { return program->editor(); }
    ProgramWindows* program = nullptr;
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

TEST_F(CommandsTest, ChangeFillsTheEditorWithTheLastEntryOfTheSelectedTitle) {
    clickRow(0);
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

TEST_F(CommandsTest, DeleteRemovesTheLastEntryOfTheTitleAndForgetsTheDisplayedUrl) {
    clickRow(1);
    desktop.answer({kNo});
    type(mainWindow(), QStringLiteral("D"));
    EXPECT_EQ(storedLines("").size(), 12u);

    clickRow(0);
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
    clickRow(0);
    click(mainWindow(), "openUrlButton");
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("open: *"),
                                                QStringLiteral("open: https://mail.example/new")}));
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
