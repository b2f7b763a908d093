// The login window: first start, password checks, and how the program ends.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>

#include "WindowTest.h"

namespace kagirio::testing {
namespace {

const QString kFirstStartMessage = QStringLiteral(
    "message: 初起動なのでこのソフトを使うに当たってのパスワードを指定して下さい。"
    "もし、必要ないならばパスワードを記入しないで下さい！");
const QString kPrompt = QStringLiteral("prompt: このソフトを使う時のパスワードを入力！");
const QString kPromptAgain = QStringLiteral("prompt: 確認のため、もう一度入力してください");
const QString kNoPasswordQuestion =
    QStringLiteral("question: マスターパスワードなしで使いますか？");
const QString kMismatch = QStringLiteral("message: パスワードが一致しません。");
const QString kCancel = ScriptedDesktop::kCancel;
const QString kNextTime =
    QStringLiteral("message: 次回の起動からは、いま指定したパスワードでログインして下さい。");
const QString kNoDataFile = QStringLiteral("error: ファイル data.dat は開けません");

class LoginTest : public WindowTest {
  protected:
    void SetUp() override { writeSettings("30000"); }
    // The first start's verifier is made once the window has painted, off its thread.
    // The derivation of the chosen password runs off the window's thread, once the login
    // window is drawn; meanwhile the window takes no password and shows the wait cursor.
    void finishFirstStart() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return runtime.pendingWork() > 0; }, 30000));
        EXPECT_TRUE(control<QLineEdit>(loginWindow(), "passwordField")->isReadOnly());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_EQ(runtime.finishWork(), 1);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    bool incorrectShown() {
        return control<QLabel>(loginWindow(), "incorrectLabel")->isVisibleTo(&loginWindow());
    }
    LoginWindow& loginWindow() { return program->login(); }
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(LoginTest, FirstStartWithPasswordKeepsOnlyAVerifierAndAcceptsExactlyThatPassword) {
    writeFile("task.dat", "0\r\ninstalled\r\n");
    desktop.answer({QStringLiteral("ひみつpass"), QStringLiteral("ひみつpass")});
    program = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList({kFirstStartMessage, kPrompt, kPromptAgain}));
    EXPECT_EQ(readFile("task.dat"), QByteArray("0\r\ninstalled\r\n"));
    // The user is told to log in with the password only once task.dat holds it: an end of
    // the program right after the box keeps it.
    QByteArray taskAtTheBox;
    desktop.whileNextBoxOpen([&] {
        taskAtTheBox = readFile("task.dat");
        desktop.closeBoxes();
    });
    finishFirstStart();
    EXPECT_EQ(desktop.takeShown(), QStringList({kNextTime, QStringLiteral("closed")}));
    EXPECT_FALSE(control<QLineEdit>(loginWindow(), "passwordField")->isReadOnly());
    const QByteArray task = readFile("task.dat");
    EXPECT_EQ(taskAtTheBox, task);
    EXPECT_TRUE(task.startsWith("1\r\n$argon2id$")) << task.constData();
    EXPECT_TRUE(task.endsWith("\r\n"));
    EXPECT_FALSE(task.contains("pass"));

    stop();
    program = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_EQ(focused(loginWindow()), control<QLineEdit>(loginWindow(), "passwordField"));
    login(QStringLiteral("ひみつPASS"));
    EXPECT_TRUE(incorrectShown());
    EXPECT_FALSE(program->main().isVisible());
    login(QStringLiteral("ひみつpass"));
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_FALSE(loginWindow().isVisible());
    EXPECT_EQ(desktop.takeShown(), QStringList({kNoDataFile}));
}

TEST_F(LoginTest, FirstStartWithAnEmptyPasswordMeansNoMasterPasswordOnceTheUserSaysSo) {
    writeFile("task.dat", "0\r\ninstalled\r\n");
    desktop.answer({QString(), QStringLiteral("yes")});
    program = &start();
    EXPECT_EQ(desktop.takeShown(), QStringList({kFirstStartMessage, kPrompt, kNoPasswordQuestion}));
    EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\n\r\n"));

    stop();
    program = &start();
    EXPECT_EQ(focused(loginWindow()), control<QPushButton>(loginWindow(), "loginButton"));
    login(QStringLiteral("x"));
    EXPECT_TRUE(incorrectShown());
    login(QString());
    EXPECT_TRUE(program->main().isVisible());
}

// The password is asked twice; キャンセル on either, or OK on an empty first prompt, means no
// master password only once the user says so, and any other way round starts again from the
// first prompt.
TEST_F(LoginTest, FirstStartAsksTwiceAndCancellingNeedsAYes) {
    struct Case {
        const char* name;
        QStringList answers;
        QStringList shown;  // after the first-start message
        QByteArray passwordOrEmpty;
    };
    const Case cases[] = {
        {"two different answers, then the same twice",
         {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("abc"),
          QStringLiteral("abc")},
         {kPrompt, kPromptAgain, kMismatch, kPrompt, kPromptAgain},
         "abc"},
        {"cancel at the first prompt, yes",
         {kCancel, QStringLiteral("yes")},
         {kPrompt, kNoPasswordQuestion},
         ""},
        {"cancel at the second prompt, yes",
         {QStringLiteral("abc"), kCancel, QStringLiteral("yes")},
         {kPrompt, kPromptAgain, kNoPasswordQuestion},
         ""},
        {"cancel, no, then a password",
         {kCancel, QStringLiteral("no"), QStringLiteral("xyz"), QStringLiteral("xyz")},
         {kPrompt, kNoPasswordQuestion, kPrompt, kPromptAgain},
         "xyz"},
        {"OK on an empty field, no, then a password",
         {QString(), QStringLiteral("no"), QStringLiteral("xyz"), QStringLiteral("xyz")},
         {kPrompt, kNoPasswordQuestion, kPrompt, kPromptAgain},
         "xyz"},
        {"a password, then OK on an empty second field",
         {QStringLiteral("abc"), QString(), QStringLiteral("abc"), QStringLiteral("abc")},
         {kPrompt, kPromptAgain, kMismatch, kPrompt, kPromptAgain},
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("task.dat", "0\r\ninstalled\r\n");
        for (const QString& answer : c.answers) {
            desktop.answer({answer});
        }
        program = &start();
        EXPECT_EQ(desktop.takeShown(), QStringList({kFirstStartMessage}) + c.shown);
        if (c.passwordOrEmpty.isEmpty()) {
            EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\n\r\n"));
        } else {
            finishFirstStart();
            EXPECT_EQ(desktop.takeShown(), QStringList({kNextTime}));
            stop();
            program = &start();
            login(QString::fromLatin1(c.passwordOrEmpty));
            EXPECT_TRUE(program->main().isVisible());
            desktop.takeShown();
        }
        stop();
    }
}

TEST_F(LoginTest, OnlyAFirstLineOfExactlyZeroWithAPasswordLineStartsTheSetUp) {
    struct Case {
        QByteArray task;
        const char* focus;
    };
    const Case cases[] = {
        {"0\r\n", "loginButton"},           {"0\r\n\r\n", "loginButton"},
        {" 0\r\nabc\r\n", "passwordField"}, {"0 \r\nabc\r\n", "passwordField"},
        {"00\r\nabc\r\n", "passwordField"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task.toStdString());
        writeFile("task.dat", c.task);
        program = &start();
        EXPECT_EQ(desktop.takeShown(), QStringList());
        EXPECT_EQ(focused(loginWindow())->objectName(), QString::fromLatin1(c.focus));
        EXPECT_EQ(readFile("task.dat"), c.task);
        stop();
    }
}

TEST_F(LoginTest, PlainPasswordOfAnOlderVersionIsReplacedByAVerifierOnLogin) {
    writeFile("task.dat", "1\r\nSesame\r\n");
    program = &start();
    login(QStringLiteral("sesame"));
    EXPECT_TRUE(incorrectShown());
    EXPECT_EQ(readFile("task.dat"), QByteArray("1\r\nSesame\r\n"));
    login(QStringLiteral("Sesame"));
    EXPECT_TRUE(program->main().isVisible());
    const QByteArray task = readFile("task.dat");
    EXPECT_TRUE(task.startsWith("1\r\n$argon2id$"));
    EXPECT_FALSE(task.contains("Sesame"));

    stop();
    desktop.takeShown();
    program = &start();
    login(QStringLiteral("Sesame"));
    EXPECT_TRUE(program->main().isVisible());
}

TEST_F(LoginTest, WrongPasswordKeepsTheTextSelectedAndTypingHidesTheWarning) {
    writeTaskFile("right");
    program = &start();
    login(QStringLiteral("wrong"));
    auto* field = control<QLineEdit>(loginWindow(), "passwordField");
    EXPECT_TRUE(incorrectShown());
    EXPECT_EQ(focused(loginWindow()), field);
    EXPECT_EQ(field->text(), QStringLiteral("wrong"));
    EXPECT_EQ(field->displayText(), QStringLiteral("*****"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_R);
    EXPECT_FALSE(incorrectShown());
    EXPECT_EQ(field->text(), QStringLiteral("r"));
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

// The field is made read-only while a key is derived, which gives a line edit its input
// method back; it must stay without one.
TEST_F(LoginTest, MaskedFieldTakesNoInputMethodEvenAfterALoginButTakesPastedText) {
    writeTaskFile("s3cret");
    writeEntries("s3cret", {});
    program = &start();
    auto* field = control<QLineEdit>(loginWindow(), "passwordField");
    const Qt::InputMethodHints secret =
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    EXPECT_FALSE(takesInputMethod(field));
    login(QStringLiteral("wrong"));
    EXPECT_TRUE(incorrectShown());
    EXPECT_FALSE(takesInputMethod(field));
    EXPECT_EQ(inputMethodHints(field) & secret, secret);

    QGuiApplication::clipboard()->setText(QStringLiteral("s3cret"));
    field->clear();
    press(loginWindow(), Qt::Key_V, Qt::ControlModifier);
    press(loginWindow(), Qt::Key_Return);
    runtime.finishWork();
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(LoginTest, LoginButtonChecksLikeEnterAndTheFieldIsClearedAfterwards) {
    writeTaskFile("right");
    program = &start();
    auto* field = control<QLineEdit>(loginWindow(), "passwordField");
    typeInto(field, QStringLiteral("right"));
    click(loginWindow(), "loginButton");
    runtime.finishWork();
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(LoginTest, UnreadablePasswordFileAllowsOnlyAnEmptyEntryAndNothingIsSaved) {
    const QByteArray plain = "Bank\r\n*\r\nme\r\npw\r\n";
    writeFile("data.dat", plain);
    program = &start();
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("error: ファイル task.dat は開けません")}));
    EXPECT_EQ(focused(loginWindow()), control<QPushButton>(loginWindow(), "loginButton"));
    login(QStringLiteral("anything"));
    EXPECT_TRUE(incorrectShown());
    login(QString());
    ASSERT_TRUE(program->main().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
    EXPECT_EQ(readFile("data.dat"), plain);  // read, but not rewritten

    clickRow(0);
    desktop.answer({QStringLiteral("yes")});
    press(program->main(), Qt::Key_D);
    const QStringList shown = desktop.takeShown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("error: ファイル task.dat を読めなかった")));
    EXPECT_EQ(readFile("data.dat"), plain);
}

TEST_F(LoginTest, EveryWayOfClosingTheLoginWindowEndsTheProgram) {
    writeTaskFile("");
    const std::function<void(ProgramWindowsProbe&)> closings[] = {
        [](ProgramWindowsProbe& p) { press(p.login(), Qt::Key_Escape); },
        [](ProgramWindowsProbe& p) { click(p.login(), "quitButton"); },
        [](ProgramWindowsProbe& p) { p.login().close(); },
    };
    for (const auto& close : closings) {
        program = &start();
        close(*program);
        EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
        EXPECT_FALSE(loginWindow().isVisible());
    }
}

// Every login that needs a derivation goes off the window's thread once (how many derivations
// it takes there is the book's matter); a password the record refuses never does, unless a
// sealed data.dat may still prove it. A login that data.dat proved while task.dat holds a
// verifier is followed by one more piece, unawaited: whether the verifier knows the password.
TEST_F(LoginTest, ALoginRunsItsDerivationsOffTheWindowsThreadInOnePieceOfWork) {
    struct Case {
        const char* name;
        std::string masterPassword;  // in task.dat
        const char* dataFile;        // "sealed", "other" (sealed under another password),
                                     // "plain" or "none"
        QString typed;
        int offThread;
        bool accepted;
        QStringList shown;
        int checkedAfter = 0;
    };
    const QString unreadable = QStringLiteral(
        "error: ファイル data.dat "
        "を読み取れません（パスワードが違うか、ファイルが壊れています）。");
    const Case cases[] = {
        {"right password, sealed file", "pw", "sealed", QStringLiteral("pw"), 1, true, {}, 1},
        {"wrong password, sealed file", "pw", "sealed", QStringLiteral("pW"), 1, false, {}},
        {"right password, no file yet", "pw", "none", QStringLiteral("pw"), 1, true, {kNoDataFile}},
        {"right password, file of another password",
         "pw",
         "other",
         QStringLiteral("pw"),
         1,
         true,
         {unreadable}},
        // After a change cut short, or a file from the backups: the file's own password opens
        // it.
        {"password the entry file was sealed with",
         "pw",
         "other",
         QStringLiteral("other"),
         1,
         true,
         {},
         1},
        {"right password, plain file", "pw", "plain", QStringLiteral("pw"), 1, true, {}},
        {"no master password", "", "sealed", QString(), 1, true, {}},
        {"no master password, something typed", "", "sealed", QStringLiteral("x"), 1, false, {}},
        {"no master password, something typed, no file",
         "",
         "none",
         QStringLiteral("x"),
         0,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QStringLiteral("data.dat"));
        writeTaskFile(c.masterPassword);
        const std::string dataFile = c.dataFile;
        if (dataFile == "sealed") {
            writeEntries(c.masterPassword, {{"Mail", "*", "me", "pw"}});
        } else if (dataFile == "other") {
            writeEntries("other", {{"Mail", "*", "me", "pw"}});
        } else if (dataFile == "plain") {
            writeFile("data.dat", "Mail\r\n*\r\nme\r\npw\r\n");
        }
        program = &start();
        auto* field = control<QLineEdit>(loginWindow(), "passwordField");
        typeInto(field, c.typed);
        press(loginWindow(), Qt::Key_Return);
        EXPECT_EQ(runtime.finishWork(), c.offThread);
        if (c.accepted) {
            EXPECT_EQ(runtime.pendingWork(), 0u);  // nothing before the main window is drawn
            paintMainWindow();
        }
        EXPECT_EQ(runtime.finishWork(), c.checkedAfter);
        EXPECT_EQ(program->main().isVisible(), c.accepted);
        EXPECT_EQ(incorrectShown(), !c.accepted);
        EXPECT_EQ(desktop.takeShown(), c.shown);
        stop();
    }
}

TEST_F(LoginTest, WhileTheKeyIsDerivedTheWindowWaitsAndTakesNoSecondLogin) {
    writeTaskFile("right");
    writeEntries("right", {{"Mail", "*", "me", "pw"}});
    program = &start();
    auto* field = control<QLineEdit>(loginWindow(), "passwordField");
    typeInto(field, QStringLiteral("right"));
    press(loginWindow(), Qt::Key_Return);
    ASSERT_EQ(runtime.pendingWork(), 1u);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    press(loginWindow(), Qt::Key_Return);
    click(loginWindow(), "loginButton");
    typeInto(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("right"));
    EXPECT_EQ(runtime.pendingWork(), 1u);
    EXPECT_EQ(desktop.takeShown(), QStringList());
    EXPECT_FALSE(loginWindow().grab().isNull());  // it still paints

    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_TRUE(program->main().isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The check of task.dat that follows the main window's drawing is not waited for.
    paintMainWindow();
    EXPECT_EQ(runtime.pendingWork(), 1u);
    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Esc and "終了（Esc）" end the program during the wait as before it: the derivation's answer
// is dropped, so the ending never turns into a login.
TEST_F(LoginTest, EscDuringADerivationEndsTheProgramAndDropsTheAnswer) {
    writeTaskFile("right");
    writeEntries("right", {{"Mail", "*", "me", "pw"}});
    const std::function<void(ProgramWindowsProbe&)> quits[] = {
        [](ProgramWindowsProbe& p) { press(p.login(), Qt::Key_Escape); },
        [](ProgramWindowsProbe& p) { click(p.login(), "quitButton"); },
    };
    for (const auto& quit : quits) {
        program = &start();
        typeInto(control<QLineEdit>(loginWindow(), "passwordField"), QStringLiteral("right"));
        press(loginWindow(), Qt::Key_Return);
        ASSERT_EQ(runtime.pendingWork(), 1u);
        quit(*program);
        EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(runtime.finishWork(), 1);
        EXPECT_FALSE(program->main().isVisible());
        EXPECT_FALSE(loginWindow().isVisible());
        EXPECT_EQ(desktop.takeShown(), QStringList());
    }
}

TEST_F(LoginTest, ClosingTheWindowDuringADerivationEndsTheProgramAndDropsTheAnswer) {
    writeTaskFile("right");
    writeEntries("right", {{"Mail", "*", "me", "pw"}});
    program = &start();
    typeInto(control<QLineEdit>(loginWindow(), "passwordField"), QStringLiteral("right"));
    press(loginWindow(), Qt::Key_Return);
    loginWindow().close();
    EXPECT_EQ(desktop.takeShown(), QStringList({QStringLiteral("end")}));
    stop();
    EXPECT_EQ(runtime.finishWork(), 1);  // the answer finds no window and changes nothing
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The login window shows without waiting for the other two windows; they are made right after
// its first paint, before anyone can log in.
TEST_F(LoginTest, TheMainWindowAndTheEditorAreMadeAfterTheLoginWindowHasPainted) {
    writeTaskFile("");
    const auto madeWindows = [] {
        int made = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            made += qobject_cast<MainWindow*>(window) != nullptr ||
                    qobject_cast<EntryEditor*>(window) != nullptr;
        }
        return made;
    };
    program = &start();
    EXPECT_EQ(madeWindows(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return madeWindows() == 2; }, 30000));
    EXPECT_FALSE(program->main().isVisible());
    EXPECT_FALSE(program->editor().isVisible());
}

// A verifier that asks for more than any file of ours could (here 4 GiB and 1000 passes) is
// never run: the login reports the record as unreadable instead of freezing or saying
// "LOGIN INCORRECT".
TEST_F(LoginTest, AHostilePasswordRecordIsReportedAndNeverRun) {
    writeFile("task.dat",
              "1\r\n$argon2id$v=19$m=4194304,t=1000,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
              "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g\r\n");
    program = &start();
    typeInto(control<QLineEdit>(loginWindow(), "passwordField"), QStringLiteral("guess"));
    press(loginWindow(), Qt::Key_Return);
    runtime.finishWork();
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("error: ファイル task.dat を読み取れません"
                                          "（パスワードの記録が壊れています）。")}));
    EXPECT_FALSE(incorrectShown());
    EXPECT_FALSE(program->main().isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kagirio::testing
