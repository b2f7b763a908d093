// The login window: first start, password checks, and how the program ends.
#include "WindowTest.h"

namespace kagirio::testing {
namespace {

const QString kFirstStartMessage = QStringLiteral(
    "message: 初起動なのでこのソフトを使うに当たってのパスワードを指定して下さい。"
    "もし、必要ないならばパスワードを記入しないで下さい！");
const QString kPrompt = QStringLiteral("prompt: このソフトを使う時のパスワードを入力！");
const QString kNextTime =
    QStringLiteral("message: 次回の起動からは、いま指定したパスワードでログインして下さい。");
const QString kNoDataFile = QStringLiteral("error: ファイル data.dat は開けません");

class LoginTest : public WindowTest {
  protected:
    void SetUp() override { writeSettings("30000"); }
    bool incorrectShown() { return control<QLabel>(form3(), "Label1")->isVisibleTo(&form3()); }
    TForm3& form3() { return forms->form3; }
    Forms* forms = nullptr;
};

TEST_F(LoginTest, FirstStartWithPasswordKeepsOnlyAVerifierAndAcceptsExactlyThatPassword) {
    writeFile("task.dat", "0\r\ninstalled\r\n");
    desktop.answer({QStringLiteral("ひみつpass")});
    forms = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList({kFirstStartMessage, kPrompt, kNextTime}));
    const QByteArray task = readFile("task.dat");
    EXPECT_TRUE(task.startsWith("1\r\n$argon2id$")) << task.constData();
    EXPECT_TRUE(task.endsWith("\r\n"));
    EXPECT_FALSE(task.contains("pass"));

    stop();
    forms = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(focused(form3()), control<QLineEdit>(form3(), "Edit2"));
    login(QStringLiteral("ひみつPASS"));
    EXPECT_TRUE(incorrectShown());
    EXPECT_FALSE(forms->form1.isVisible());
    login(QStringLiteral("ひみつpass"));
    EXPECT_TRUE(forms->form1.isVisible());
    EXPECT_FALSE(form3().isVisible());
    EXPECT_EQ(desktop.takeShown(), QStringList({kNoDataFile}));
}

TEST_F(LoginTest, FirstStartCancelledMeansNoMasterPassword) {
    writeFile("task.dat", "0\r\ninstalled\r\n");
    desktop.answer({QString()});
    forms = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList({kFirstStartMessage, kPrompt}));
    EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\n\r\n"));

    stop();
    forms = &start();
    EXPECT_EQ(focused(form3()), control<QPushButton>(form3(), "Button1"));
    login(QStringLiteral("x"));
    EXPECT_TRUE(incorrectShown());
    login(QString());
    EXPECT_TRUE(forms->form1.isVisible());
}

TEST_F(LoginTest, OnlyAFirstLineOfExactlyZeroWithAPasswordLineStartsTheSetUp) {
    struct Case {
        QByteArray task;
        const char* focus;
    };
    const Case cases[] = {
        {"0\r\n", "Button1"},       {"0\r\n\r\n", "Button1"},   {" 0\r\nabc\r\n", "Edit2"},
        {"0 \r\nabc\r\n", "Edit2"}, {"00\r\nabc\r\n", "Edit2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task.toStdString());
        writeFile("task.dat", c.task);
        forms = &start();
        EXPECT_EQ(desktop.takeShown(), QStringList());
        EXPECT_EQ(focused(form3())->objectName(), QString::fromLatin1(c.focus));
        EXPECT_EQ(readFile("task.dat"), c.task);
        stop();
    }
}

TEST_F(LoginTest, PlainPasswordOfAnOlderVersionIsReplacedByAVerifierOnLogin) {
    writeFile("task.dat", "1\r\nSesame\r\n");
    forms = &start();
    login(QStringLiteral("sesame"));
    EXPECT_TRUE(incorrectShown());
    EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\nSesame\r\n"));
    login(QStringLiteral("Sesame"));
    EXPECT_TRUE(forms->form1.isVisible());
    const QByteArray task = readFile("task.dat");
    EXPECT_TRUE(task.startsWith("1\r\n$argon2id$"));
    EXPECT_FALSE(task.contains("Sesame"));

    stop();
    desktop.takeShown();
    forms = &start();
    login(QStringLiteral("Sesame"));
    EXPECT_TRUE(forms->form1.isVisible());
}

TEST_F(LoginTest, WrongPasswordKeepsTheTextSelectedAndTypingHidesTheWarning) {
    writeTaskFile("right");
    forms = &start();
    login(QStringLiteral("wrong"));
    auto* field = control<QLineEdit>(form3(), "Edit2");
    EXPECT_TRUE(incorrectShown());
    EXPECT_EQ(focused(form3()), field);
    EXPECT_EQ(field->text(), QStringLiteral("wrong"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_R);
    EXPECT_FALSE(incorrectShown());
    EXPECT_EQ(field->text(), QStringLiteral("r"));
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(LoginTest, LoginButtonChecksLikeEnterAndTheFieldIsClearedAfterwards) {
    writeTaskFile("right");
    forms = &start();
    auto* field = control<QLineEdit>(form3(), "Edit2");
    typeInto(field, QStringLiteral("right"));
    click(form3(), "Button1");
    EXPECT_TRUE(forms->form1.isVisible());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(LoginTest, UnreadablePasswordFileAllowsOnlyAnEmptyEntryAndNothingIsSaved) {
    const QByteArray plain = "Bank\r\n*\r\nme\r\npw\r\n";
    writeFile("data.dat", plain);
    forms = &start();
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("error: ファイル task.dat は開けません")}));
    EXPECT_EQ(focused(form3()), control<QPushButton>(form3(), "Button1"));
    login(QStringLiteral("anything"));
    EXPECT_TRUE(incorrectShown());
    login(QString());
    ASSERT_TRUE(forms->form1.isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
    EXPECT_EQ(readFile("data.dat"), plain);  // read, but not rewritten

    clickRow(0);
    desktop.answer({QStringLiteral("yes")});
    press(forms->form1, Qt::Key_D);
    const QStringList shown = desktop.takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("error: ファイル task.dat を読めなかった")));
    EXPECT_EQ(readFile("data.dat"), plain);
}

TEST_F(LoginTest, EveryWayOfClosingTheLoginWindowEndsTheProgram) {
    writeTaskFile("");
    const std::function<void(Forms&)> closings[] = {
        [](Forms& f) { press(f.form3, Qt::Key_Escape); },
        [](Forms& f) { click(f.form3, "Button2"); },
        [](Forms& f) { f.form3.close(); },
    };
    for (const auto& close : closings) {
        forms = &start();
        close(*forms);
        EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
        EXPECT_FALSE(form3().isVisible());
    }
}

}  // namespace
}  // namespace kagirio::testing
