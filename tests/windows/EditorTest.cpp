// The entry editor: adding and changing entries, its keys, and what it refuses.
#include "WindowTest.h"
#include "store/PosixCalls.h"

namespace kagirio::testing {
namespace {

using Lines = std::vector<std::string>;
const QString kYes = QStringLiteral("yes");

class EditorTest : public WindowTest {
  protected:
    void SetUp() override {
        forms = &startLoggedIn(
            {{"Mail", "https://mail.example", "me", "pw1"}, {"銀行", "*", "山田", "pw2"}});
    }
    TForm1& form1() { return forms->form1; }
    TForm2& form2() { return forms->form2; }
    QLineEdit* field(const char* name) { return control<QLineEdit>(form2(), name); }
    // Types into the editor's title, URL, login and password fields.
    void fill(const QString& title, const QString& url, const QString& login,
              const QString& password) {
        const char* names[] = {"Edit1", "Edit2", "Edit3", "Edit4"};
        const QString texts[] = {title, url, login, password};
        for (int i = 0; i < 4; ++i) {
            field(names[i])->setFocus();
            field(names[i])->clear();
            typeInto(field(names[i]), texts[i]);
        }
    }
    void change(int row) {
        clickRow(row);
        desktop.answer({kYes});
        type(form1(), QStringLiteral("c"));
        desktop.takeShown();
    }
    QString caption() { return control<QPushButton>(form2(), "Button1")->text(); }
    Forms* forms = nullptr;
};

TEST_F(EditorTest, AddStoresEmptyUrlAndLoginAsTheUnfilledMarkerAndResetsTheEditor) {
    type(form1(), QStringLiteral("a"));
    fill(QStringLiteral("新規"), QString(), QString(), QStringLiteral("ぱす"));
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_FALSE(form2().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("銀行"),
                                           QStringLiteral("新規")}));
    const Lines stored = storedLines("");
    EXPECT_EQ(Lines(stored.begin() + 8, stored.end()), (Lines{"新規", "*", "*", "ぱす"}));
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
        EXPECT_TRUE(field(name)->text().isEmpty()) << name;
    }
    EXPECT_EQ(caption(), QStringLiteral("決定（Insert）"));
}

TEST_F(EditorTest, InsertSubmitsWhateverModifierIsHeldAndTheButtonDoesToo) {
    const std::function<void()> submits[] = {
        [this] { press(form2(), Qt::Key_Insert); },
        [this] { press(form2(), Qt::Key_Insert, Qt::ShiftModifier); },
        [this] { press(form2(), Qt::Key_Insert, Qt::ControlModifier); },
        [this] { click(form2(), "Button1"); },
    };
    int added = 0;
    for (const auto& submit : submits) {
        type(form1(), QStringLiteral("a"));
        fill(QStringLiteral("T%1").arg(added), QString(), QString(), QStringLiteral("p"));
        submit();
        EXPECT_FALSE(form2().isVisible());
        EXPECT_EQ(storedLines("").size(), 8u + 4u * ++added);
    }
}

TEST_F(EditorTest, TitleAndPasswordAreRequiredAndTheMissingOneGetsTheFocus) {
    type(form1(), QStringLiteral("a"));
    const QString required = QStringLiteral("message: タイトルとパスワードは記入して下さい。");
    fill(QString(), QStringLiteral("u"), QString(), QString());
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(desktop.takeShown(), QStringList({required}));
    EXPECT_EQ(focused(form2()), field("Edit1"));
    fill(QStringLiteral("t"), QStringLiteral("u"), QString(), QString());
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(desktop.takeShown(), QStringList({required}));
    EXPECT_EQ(focused(form2()), field("Edit4"));
    EXPECT_TRUE(form2().isVisible());
    EXPECT_EQ(storedLines("").size(), 8u);
}

TEST_F(EditorTest, AddingAnExistingTitleIsRefusedWithEveryFieldLeftAsTyped) {
    type(form1(), QStringLiteral("a"));
    fill(QStringLiteral("銀行"), QString(), QString(), QStringLiteral("x"));
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("message: 同じタイトルのものがあります！")}));
    EXPECT_TRUE(form2().isVisible());
    EXPECT_EQ(field("Edit1")->text(), QStringLiteral("銀行"));
    EXPECT_TRUE(field("Edit2")->text().isEmpty());
    EXPECT_TRUE(field("Edit3")->text().isEmpty());
    EXPECT_EQ(storedLines("").size(), 8u);
}

TEST_F(EditorTest, ChangeMovesTheEntryToTheEndEvenWhenNothingChanged) {
    change(0);
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("銀行"), QStringLiteral("Mail")}));
    EXPECT_EQ(storedLines(""),
              (Lines{"銀行", "*", "山田", "pw2", "Mail", "https://mail.example", "me", "pw1"}));
    EXPECT_EQ(caption(), QStringLiteral("決定（Insert）"));
}

TEST_F(EditorTest, ChangingATitleToAnExistingOneIsAcceptedAndLeavesTwoEntries) {
    change(1);
    field("Edit1")->setText(QStringLiteral("Mail"));
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Mail")}));
}

TEST_F(EditorTest, ChangeWhoseEntryWasDeletedMeanwhileAddsItAndRemovesNothingElse) {
    change(0);
    field("Edit3")->setText(QStringLiteral("new login"));
    clickRow(0);
    desktop.answer({kYes});
    type(form1(), QStringLiteral("d"));
    desktop.takeShown();
    press(form2(), Qt::Key_Insert);
    EXPECT_EQ(storedLines(""), (Lines{"銀行", "*", "山田", "pw2", "Mail", "https://mail.example",
                                      "new login", "pw1"}));
}

TEST_F(EditorTest, EscAndTheCloseBoxOnlyHideTheEditorAndKeepWhatWasTyped) {
    change(1);
    press(form2(), Qt::Key_Escape);
    EXPECT_FALSE(form2().isVisible());
    EXPECT_TRUE(form1().isVisible());
    EXPECT_EQ(caption(), QStringLiteral("変更（Insert）"));

    type(form1(), QStringLiteral("a"));
    EXPECT_EQ(caption(), QStringLiteral("決定（Insert）"));
    EXPECT_EQ(field("Edit1")->text(), QStringLiteral("銀行"));
    form2().close();
    EXPECT_FALSE(form2().isVisible());
    EXPECT_TRUE(form1().isVisible());
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(EditorTest, InputTheFileCannotHoldIsRefusedAndFocused) {
    struct Case {
        const char* field;
        QString text;
        QString message;
    };
    const Case cases[] = {
        {"Edit1", QString(4096, QChar(u'x')),
         QStringLiteral("タイトルが長すぎます（4095バイトまで）。")},
        {"Edit4", QString(2049, QChar(u'あ')),
         QStringLiteral("パスワードが長すぎます（4096バイトまで）。")},
        {"Edit3", QStringLiteral("me😀"),
         QStringLiteral("「😀」はこのソフトでは保存できない文字です。")},
        {"Edit2", QStringLiteral("a\nb"), QStringLiteral("URLに改行や制御文字は入れられません。")},
    };
    type(form1(), QStringLiteral("a"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        fill(QStringLiteral("t"), QString(), QString(), QStringLiteral("p"));
        field(c.field)->setText(c.text);
        press(form2(), Qt::Key_Insert);
        EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("message: ") + c.message}));
        EXPECT_EQ(focused(form2()), field(c.field));
        EXPECT_EQ(field(c.field)->text(), c.text);
        EXPECT_TRUE(form2().isVisible());
    }
    EXPECT_EQ(storedLines("").size(), 8u);
}

TEST_F(EditorTest, FailedSaveShowsTheErrorKeepsTheEditorOpenAndTheFileWhole) {
    const QByteArray before = readFile("data.dat");
    store::PosixCalls& calls = store::posixCalls();
    const store::PosixCalls saved = calls;
    calls.rename = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    type(form1(), QStringLiteral("a"));
    fill(QStringLiteral("t"), QString(), QString(), QStringLiteral("p"));
    press(form2(), Qt::Key_Insert);
    calls = saved;
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("error: ファイル data.dat を作成できません")}));
    EXPECT_TRUE(form2().isVisible());
    EXPECT_EQ(field("Edit1")->text(), QStringLiteral("t"));
    EXPECT_EQ(listedTitles().size(), 2);
    EXPECT_EQ(readFile("data.dat"), before);
}

}  // namespace
}  // namespace kagirio::testing
