// Locking: what locks the program, what a lock forgets, and the login that follows.
#include <functional>

#include <QClipboard>
#include <QGuiApplication>

#include "PrivateBus.h"
#include "ScreenLockWatchProbe.h"
#include "WindowTest.h"

namespace kagirio::testing {
namespace {

const QString kEditDropped = QStringLiteral("message: 編集中の内容は破棄されました。");
constexpr char kLogindSessionInterface[] = "org.freedesktop.login1.Session";

// The desktop's signals come from a D-Bus daemon of the test's own, which stands in for both
// the session bus and the system bus.
class LockTest : public WindowTest {
  protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(bus->started()) << "dbus-daemon did not start";
        bus->peer();
        const auto connection = [] { return bus->connect(QStringLiteral("kagirio-test-program")); };
        watch = std::make_unique<ui::ScreenLockWatch>(connection, connection);
        screenLock = watch.get();
    }
    void TearDown() override {
        stop();
        watch.reset();
    }

    ProgramWindowsProbe& logIn(const std::vector<store::Entry>& entries = {entry("Mail"),
                                                                           entry("Bank")}) {
        program = &startLoggedIn(entries, "30000", "pw");
        // logind's answers come back through the event loop.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return ui::ScreenLockWatchProbe::watchesSession(*watch); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return watch->holdsSleep(); }, 30000));
        return *program;
    }
    MainWindow& mainWindow() { return program->main(); }
    LoginWindow& loginWindow() { return program->login(); }
    QLineEdit* passwordField() { return control<QLineEdit>(loginWindow(), "passwordField"); }
    bool locked() {
        return !mainWindow().isVisible() && !program->editor().isVisible() &&
               loginWindow().isVisible();
    }
    FakeTimer& idleTimer() { return runtime.timer("autoLockTimer"); }
    void pressLetterL() { type(mainWindow(), QStringLiteral("l")); }
    void fillEditorField(const char* field, const QString& text) {
        typeInto(control<QLineEdit>(program->editor(), field), text);
    }

    void sendSignal(const QString& path, const char* interface, const char* name,
                    const QVariantList& arguments = {}) {
        bus->send(path, QString::fromLatin1(interface), QString::fromLatin1(name), arguments);
    }

    // One way the program is locked.
    struct Trigger {
        const char* name;
        std::function<void()> lock;
    };
    std::vector<Trigger> triggers() {
        return {
            {"the letter l", [this] { pressLetterL(); }},
            {"the letter L", [this] { type(mainWindow(), QStringLiteral("L")); }},
            {"Ctrl+L",
             [this] {
                 // As a keyboard sends it: its text is a control character, not the letter.
                 QTest::sendKeyEvent(QTest::Click, &mainWindow(), Qt::Key_L, QChar(0x0C),
                                     Qt::ControlModifier);
             }},
            {"the idle time", [this] { idleTimer().fire(); }},
            {"the freedesktop.org screen saver",
             [this] {
                 sendSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                            "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
             }},
            {"the GNOME screen saver",
             [this] {
                 sendSignal(QStringLiteral("/org/gnome/ScreenSaver"), "org.gnome.ScreenSaver",
                            "ActiveChanged", {true});
             }},
            {"the Xfce screen saver",
             [this] {
                 sendSignal(QStringLiteral("/org/xfce/ScreenSaver"), "org.xfce.ScreenSaver",
                            "ActiveChanged", {true});
             }},
            {"logind locks the session",
             [this] { sendSignal(FakeLogind::kSessionPath, kLogindSessionInterface, "Lock"); }},
            {"the machine goes to sleep",
             [this] {
                 sendSignal(QStringLiteral("/org/freedesktop/login1"),
                            "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
             }},
        };
    }

    static inline PrivateBus* bus = nullptr;
    std::unique_ptr<ui::ScreenLockWatch> watch;
    ProgramWindowsProbe* program = nullptr;
};

TEST_F(LockTest, EachTriggerLocksAndTheRightPasswordOpensAgain) {
    for (const Trigger& trigger : triggers()) {
        SCOPED_TRACE(trigger.name);
        logIn();
        clickRow(0);
        trigger.lock();
        ASSERT_TRUE(QTest::qWaitFor([this] { return locked(); }, 30000));
        EXPECT_EQ(focused(loginWindow()), passwordField());
        EXPECT_EQ(bus->logind().inhibitorsHeld(), 0);  // the sleep may go on
        login(QStringLiteral("pw"));
        EXPECT_TRUE(mainWindow().isVisible());
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Bank")}));
        EXPECT_TRUE(QTest::qWaitFor([] { return bus->logind().inhibitorsHeld() == 1; }, 30000));
        EXPECT_EQ(desktop.takeShown(), QStringList());
        stop();
    }
}

TEST_F(LockTest, ALockForgetsEverythingShownAndKeepsTheFolder) {
    logIn();
    clickRow(1);
    auto* passwordDisplay = control<QLineEdit>(mainWindow(), "passwordDisplay");
    QTest::mouseDClick(passwordDisplay, Qt::LeftButton);
    QTest::sendKeyEvent(QTest::Click, passwordDisplay, Qt::Key_C, QChar(0x03), Qt::ControlModifier);
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pw"));
    typeInto(passwordField(), QStringLiteral("typed while hidden"));

    pressLetterL();
    struct Forgotten {
        const char* what;
        bool forgotten;
    };
    const Forgotten checks[] = {
        {"main window hidden", !mainWindow().isVisible()},
        {"titles", listedTitles().isEmpty()},
        {"title display", control<QLabel>(mainWindow(), "titleDisplay")->text().isEmpty()},
        {"login display", text(mainWindow(), "loginDisplay").isEmpty()},
        {"password display", passwordDisplay->text().isEmpty()},
        {"clipboard", QGuiApplication::clipboard()->text().isEmpty()},
        {"auto-clear stopped", !runtime.timer().isActive()},
        {"idle time stopped", !idleTimer().isActive()},
        {"login window shown", loginWindow().isVisible()},
        {"password field empty", passwordField()->text().isEmpty()},
        {"password field focused", focused(loginWindow()) == passwordField()},
        {"no LOGIN INCORRECT",
         !control<QLabel>(loginWindow(), "incorrectLabel")->isVisibleTo(&loginWindow())},
    };
    for (const Forgotten& check : checks) {
        EXPECT_TRUE(check.forgotten) << check.what;
    }
    // The program still runs on the folder: no second copy can take it.
    const store::Book second(std::filesystem::current_path(), store::KdfParams::cheapest());
    EXPECT_EQ(second.folderState(), store::FolderLock::State::TakenByAnotherCopy);

    login(QStringLiteral("pw"));
    press(mainWindow(), Qt::Key_H);  // the URL shown before the lock is gone too
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("message: URLが登録されていません！")}));
}

// What the find field held goes with the lock: the next login shows every title, the field
// closed and empty, with nothing for an undo to bring back.
TEST_F(LockTest, ALockClosesTheFindFieldAndForgetsWhatItFoundIn) {
    logIn();
    type(mainWindow(), QStringLiteral("/"));
    auto* find = control<QLineEdit>(mainWindow(), "findField");
    typeInto(find, QStringLiteral("Ban"));
    ASSERT_EQ(listedTitles(), QStringList({QStringLiteral("Bank")}));
    idleTimer().fire();
    ASSERT_TRUE(locked());
    login(QStringLiteral("pw"));
    EXPECT_FALSE(find->isVisible());
    EXPECT_TRUE(find->text().isEmpty());
    type(mainWindow(), QStringLiteral("/"));
    QTest::keyClick(find, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(find->text().isEmpty());
    press(*find, Qt::Key_Escape);
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Bank")}));
}

// The desktop's lock signals hold also when the entries could not be loaded at the login (no
// data.dat yet): the user goes on adding entries that the screen lock must still hide.
TEST_F(LockTest, TheScreenLockHoldsAlsoWhenTheEntriesCouldNotBeLoaded) {
    writeTaskFile("pw");
    writeSettings("30000");
    program = &start();
    login(QStringLiteral("pw"));
    ASSERT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(desktop.takeShown(),
              QStringList({QStringLiteral("error: ファイル data.dat は開けません")}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return watch->holdsSleep(); }, 30000));
    sendSignal(QStringLiteral("/org/gnome/ScreenSaver"), "org.gnome.ScreenSaver", "ActiveChanged",
               {true});
    EXPECT_TRUE(QTest::qWaitFor([this] { return locked(); }, 30000));
}

// The box closes as its close box closes it (no, OK) and the command goes no further.
TEST_F(LockTest, ALockWhileABoxIsOpenClosesItFirst) {
    struct Case {
        const char* letter;
        QString box;
    };
    const Case cases[] = {
        {"d", QStringLiteral("question: 「Mail」のデータを削除しますか？")},
        {"k", QStringLiteral("question: 全データを削除しますか？")},
        {"c", QStringLiteral("question: 「Mail」のデータを変更しますか？")},
        {"h", QStringLiteral("message: URLが登録されていません！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        logIn();
        if (c.box.startsWith(u"question")) {
            clickRow(0);
        }
        const QByteArray stored = readFile("data.dat");
        desktop.whileNextBoxOpen([this] { idleTimer().fire(); });
        type(mainWindow(), QString::fromLatin1(c.letter));
        EXPECT_EQ(desktop.takeShown(), QStringList({c.box, QStringLiteral("closed")}));
        EXPECT_TRUE(locked());
        EXPECT_EQ(readFile("data.dat"), stored);
        login(QStringLiteral("pw"));
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Bank")}));
        EXPECT_EQ(desktop.takeShown(), QStringList());
        stop();
    }
}

TEST_F(LockTest, ALockDuringAnEditDropsItAndTheNextLoginSaysSoOnce) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"an addition",
         [this] {
             type(mainWindow(), QStringLiteral("a"));
             fillEditorField("titleField", QStringLiteral("新しい"));
             fillEditorField("passwordField", QStringLiteral("secret"));
         }},
        {"a change",
         [this] {
             clickRow(0);
             desktop.answer({QStringLiteral("yes")});
             type(mainWindow(), QStringLiteral("c"));
             desktop.takeShown();
         }},
        {"an addition cancelled, its text kept for the next one",
         [this] {
             type(mainWindow(), QStringLiteral("a"));
             fillEditorField("passwordField", QStringLiteral("secret"));
             press(program->editor(), Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logIn();
        c.edit();
        idleTimer().fire();
        ASSERT_TRUE(locked());
        EntryEditor& editor = program->editor();
        for (const char* field : {"titleField", "urlField", "loginField", "passwordField"}) {
            EXPECT_TRUE(text(editor, field).isEmpty()) << field;
        }
        login(QStringLiteral("pw"));
        EXPECT_EQ(desktop.takeShown(), QStringList({kEditDropped}));
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Bank")}));

        // The editor opens for an addition again, empty; the next lock drops nothing.
        type(mainWindow(), QStringLiteral("a"));
        EXPECT_EQ(control<QPushButton>(editor, "submitButton")->text(),
                  QStringLiteral("決定（Insert）"));
        EXPECT_TRUE(text(editor, "titleField").isEmpty());
        press(editor, Qt::Key_Escape);
        pressLetterL();
        login(QStringLiteral("pw"));
        EXPECT_EQ(desktop.takeShown(), QStringList());
        stop();
    }
}

TEST_F(LockTest, LockingTwiceIsHarmless) {
    logIn();
    pressLetterL();
    program->lock();
    sendSignal(FakeLogind::kSessionPath, kLogindSessionInterface, "Lock");
    ASSERT_TRUE(bus->settle(bus->connect(QStringLiteral("kagirio-test-program"))));
    EXPECT_TRUE(locked());
    EXPECT_FALSE(idleTimer().isActive());
    login(QStringLiteral("pw"));
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail"), QStringLiteral("Bank")}));
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

// What changed on disk while the program was locked is what the next login shows: the entries,
// the list (rebuilt, not added to) and the settings.
TEST_F(LockTest, AWrongPasswordThenTheRightOneOpensWhatIsOnDiskNow) {
    logIn();
    EXPECT_EQ(idleTimer().interval(), 15u * 60 * 1000);
    pressLetterL();
    writeEntries("pw", {entry("Bank"), entry("Shop")});
    writeFile("setting.ini", "delay\r\n5000\r\nlock\r\n2\r\n");

    login(QStringLiteral("wrong"));
    EXPECT_TRUE(control<QLabel>(loginWindow(), "incorrectLabel")->isVisibleTo(&loginWindow()));
    EXPECT_TRUE(locked());
    EXPECT_FALSE(idleTimer().isActive());

    typeInto(passwordField(), QStringLiteral("x"));  // the field selected all: typing replaces it
    passwordField()->clear();
    typeInto(passwordField(), QStringLiteral("pw"));
    press(loginWindow(), Qt::Key_Return);
    EXPECT_EQ(runtime.pendingWork(), 1u);  // one derivation, off the window's thread
    EXPECT_FALSE(mainWindow().isVisible());
    EXPECT_EQ(runtime.finishWork(), 1);
    EXPECT_TRUE(mainWindow().isVisible());
    EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Bank"), QStringLiteral("Shop")}));
    EXPECT_EQ(runtime.timer().interval(), 5000u);
    EXPECT_EQ(idleTimer().interval(), 2u * 60 * 1000);
    EXPECT_TRUE(idleTimer().isActive());
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

// Any key or click in a window of the program starts the idle time again; none counts while
// the program is locked.
TEST_F(LockTest, KeysAndClicksInAnyWindowStartTheIdleTimeAgain) {
    logIn();
    FakeTimer& idle = idleTimer();
    int starts = idle.starts();
    const std::function<void()> inputs[] = {
        [this] { press(mainWindow(), Qt::Key_Down); },
        [this] { clickRow(1); },
        [this] { type(mainWindow(), QStringLiteral("a")); },
        [this] { fillEditorField("titleField", QStringLiteral("t")); },
        [this] { click(program->editor(), "cancelButton"); },
    };
    for (const auto& input : inputs) {
        input();
        EXPECT_GT(idle.starts(), starts);
        EXPECT_TRUE(idle.isActive());
        starts = idle.starts();
    }
    pressLetterL();
    starts = idle.starts();
    typeInto(passwordField(), QStringLiteral("p"));
    EXPECT_EQ(idle.starts(), starts);
    EXPECT_FALSE(idle.isActive());
}

TEST_F(LockTest, LineFourOfTheSettingsIsTheIdleTimeInMinutes) {
    struct Case {
        QByteArray lines34;  // after line 2
        std::uint32_t interval;
        bool watching;
        QString error;
    };
    const std::uint32_t fifteen = 15 * 60 * 1000;
    const Case cases[] = {
        {"", fifteen, true, QString()},
        {"lock\r\n0\r\n", 0, false, QString()},
        {"lock\r\n1440\r\n", 1440u * 60 * 1000, true, QString()},
        {"lock\r\n1441\r\n", fifteen, true,
         QStringLiteral("error: setting.ini の 4 行目 '1441' は整数ではありません。"
                        "15 分で自動ロックします。")},
        {"lock\r\n\x8f\x5c\x8c\xdc\r\n", fifteen, true,  // CP932 on disk
         QStringLiteral("error: setting.ini の 4 行目 '十五' は整数ではありません。"
                        "15 分で自動ロックします。")},
        // The value is shown as it stands, whatever it holds.
        {"lock\r\n%2 %1\r\n", fifteen, true,
         QStringLiteral("error: setting.ini の 4 行目 '%2 %1' は整数ではありません。"
                        "15 分で自動ロックします。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines34.toStdString());
        writeTaskFile("pw");
        writeEntries("pw", {entry("Mail")});
        writeFile("setting.ini", "delay\r\n30000\r\n" + c.lines34);
        program = &start();
        login(QStringLiteral("pw"));
        EXPECT_EQ(desktop.takeShown(), c.error.isEmpty() ? QStringList() : QStringList({c.error}));
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail")}));
        EXPECT_EQ(idleTimer().isActive(), c.watching);
        if (c.watching) {
            EXPECT_EQ(idleTimer().interval(), c.interval);
        }
        EXPECT_EQ(runtime.timer().interval(), 30000u);
        stop();
    }
}

// A bare X session has no session bus, and a machine may have no system bus: the letter and
// the idle time still lock, and the user is told nothing about the missing buses.
using LockWithoutBusesTest = WindowTest;

TEST_F(LockWithoutBusesTest, TheLetterAndTheIdleTimeStillLockQuietly) {
    // Before anything in this process opens the desktop's buses.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "disabled:");
    ui::ScreenLockWatch desktopBuses;
    screenLock = &desktopBuses;
    ProgramWindowsProbe& program = startLoggedIn({entry("Mail")});
    EXPECT_FALSE(desktopBuses.holdsSleep());
    const std::function<void()> locks[] = {
        [&] { type(program.main(), QStringLiteral("l")); },
        [&] { runtime.timer("autoLockTimer").fire(); },
    };
    for (const auto& lock : locks) {
        lock();
        EXPECT_FALSE(program.main().isVisible());
        EXPECT_TRUE(program.login().isVisible());
        login(QString());
        EXPECT_EQ(listedTitles(), QStringList({QStringLiteral("Mail")}));
    }
    EXPECT_EQ(desktop.takeShown(), QStringList());
    stop();
}

}  // namespace
}  // namespace kagirio::testing
