// The main window's commands, by button and by letter key.
#include "WindowTest.h"
#include "windows/HomePage.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

class CommandsTest : public WindowTest {
  protected:
    void SetUp() override {
        forms = &startLoggedIn({{"Mail", "https://mail.example", "me", "pw1"},
                                {"銀行", "*", "山田", "pw2"},
                                {"Mail", "https://mail.example/new", "other", "pw3"}});
    }
    TForm1& form1() { return forms->form1; }
    TForm2& form2() { return forms->form2; }
    Forms* forms = nullptr;
};

TEST_F(CommandsTest, AddByButtonOrEitherCaseOfTheLetterOpensTheEditorInAddMode) {
    const std::function<void()> adds[] = {
        [this] { click(form1(), "Button1"); },
        [this] { type(form1(), QStringLiteral("a")); },
        [this] { type(form1(), QStringLiteral("A")); },
    };
    for (const auto& add : adds) {
        form2().hide();
        add();
        EXPECT_TRUE(form2().isVisible());
        EXPECT_EQ(control<QPushButton>(form2(), "Button1")->text(),
                  QStringLiteral("決定（Insert）"));
        EXPECT_EQ(focused(form2()), control<QLineEdit>(form2(), "Edit1"));
    }
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(CommandsTest, ChangeAndDeleteNeedASelection) {
    for (const char* letter : {"c", "d"}) {
        type(form1(), QString::fromLatin1(letter));
        EXPECT_EQ(desktop.takeShown(),
                  QStringList({QStringLiteral("message: 選択されていません！")}));
    }
    EXPECT_FALSE(form2().isVisible());
}

TEST_F(CommandsTest, ChangeFillsTheEditorWithTheLastEntryOfTheSelectedTitle) {
    clickRow(0);
    desktop.answer({kNo});
    type(form1(), QStringLiteral("c"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「Mail」のデータを変更しますか？")}));
    EXPECT_FALSE(form2().isVisible());

    desktop.answer({kYes});
    click(form1(), "Button2");
    desktop.takeShown();
    ASSERT_TRUE(form2().isVisible());
    EXPECT_EQ(text(form2(), "Edit1"), QStringLiteral("Mail"));
    EXPECT_EQ(text(form2(), "Edit2"), QStringLiteral("https://mail.example/new"));
    EXPECT_EQ(text(form2(), "Edit3"), QStringLiteral("other"));
    EXPECT_EQ(text(form2(), "Edit4"), QStringLiteral("pw3"));
    EXPECT_EQ(control<QPushButton>(form2(), "Button1")->text(), QStringLiteral("変更（Insert）"));
}

TEST_F(CommandsTest, DeleteRemovesTheLastEntryOfTheTitleAndForgetsTheDisplayedUrl) {
    clickRow(1);
    desktop.answer({kNo});
    type(form1(), QStringLiteral("D"));
    EXPECT_EQ(storedLines("").size(), 12u);

    clickRow(0);
    desktop.answer({kYes});
    type(form1(), QStringLiteral("D"));
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("question: 「銀行」のデータを削除しますか？"),
                           QStringLiteral("question: 「Mail」のデータを削除しますか？")}));
    EXPECT_EQ(storedLines(""),
              (Lines{"Mail", "https://mail.example", "me", "pw1", "銀行", "*", "山田", "pw2"}));
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("銀行")}));
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(text(form1(), "Edit1"), QStringLiteral("other"));  // stays until auto-clear
    press(form1(), Qt::Key_H);
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("message: URLが登録されていません！")}));
}

TEST_F(CommandsTest, DeletingTheOnlyEntryLeavesAnEmptyListAndAnEmptyFile) {
    for (int i = 0; i < 3; ++i) {
        clickRow(0);
        desktop.answer({kYes});
        click(form1(), "Button3");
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
    type(form1(), QStringLiteral("k"));
    desktop.answer({kYes, kNo});
    type(form1(), QStringLiteral("K"));
    EXPECT_EQ(desktop.takeShown(), QStringList({first, first, second}));
    EXPECT_EQ(storedLines("").size(), 12u);

    desktop.answer({kYes, kYes});
    click(form1(), "Button5");
    EXPECT_EQ(desktop.takeShown(),
              QStringList({first, second, QStringLiteral("message: すべて削除しました！")}));
    EXPECT_EQ(listedTitles(), QStringList());
    EXPECT_EQ(storedLines(""), Lines());
    EXPECT_EQ(text(form1(), "Edit1"), QStringLiteral("山田"));  // the display is not emptied
}

TEST_F(CommandsTest, OpenUrlHandsTheDisplayedUrlToTheDesktop) {
    clickRow(1);
    type(form1(), QStringLiteral("h"));  // the unfilled marker goes as it is and does nothing
    clickRow(0);
    click(form1(), "Button4");
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("open: *"),
                                                QStringLiteral("open: https://mail.example/new")}));
}

TEST_F(CommandsTest, BannerAsksBeforeOpeningTheHomePageAndPanelExplainsTheKeys) {
    desktop.answer({kNo, kYes});
    click(form1(), "Image1");
    click(form1(), "Image1");
    click(form1(), "Panel1");
    const QString question = QStringLiteral("question: 制作ホームページ「Lunaforgeへ行きますか？");
    EXPECT_EQ(desktop.takeShown(),
              QStringList({question, question, QStringLiteral("open: ") + windows::kHomePage,
                           QStringLiteral("message: 「↑」リスト移動（上）、「↓」リスト移動（下）、"
                                          "「Enter」選択された項目のデータ表示")}));
}

TEST_F(CommandsTest, QuitByButtonOrLetterEndsTheProgram) {
    type(form1(), QStringLiteral("Q"));
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
    click(form1(), "Button6");
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
}

}  // namespace
}  // namespace kagirio::testing
