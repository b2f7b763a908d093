// The desktop's secret store as the program serves it: the main window's menu row that turns
// it on and off, and what a client of the store sees of the windows: a lookup while locked
// brings the login window forward and waits for the user, a login answers it, Esc refuses it.
// On a D-Bus daemon of the test's own, with secret-tool as the client.
#include <QAction>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "PrivateBus.h"
#include "WindowTest.h"
#include "store/ServiceActivation.h"

namespace kagirio::testing {
namespace {

using store::ServiceActivation;

const QString kSecretStoreName = QStringLiteral("org.freedesktop.secrets");
const QString kRowText = QStringLiteral("デスクトップのパスワード保管を提供する\t");
// A guard against a hang, never a measure of time.
constexpr int kClientDeadline = 60000;

class SecretStoreTest : public WindowTest {
  protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(bus->started()) << "dbus-daemon did not start";
        ASSERT_TRUE(home.isValid());
        // An installed launcher as the activation file names it; the bus here never runs it.
        writeFile(launcher().c_str(), "#!/bin/sh\nexit 1\n");
        QFile(QString::fromStdString(launcher()))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        makeSecretStore = [this](store::Book& book) {
            return std::make_unique<startup::SecretStoreSwitch>(
                desktop, book, activation(), launcher(),
                [] { return bus->connect(QStringLiteral("kagirio-test-store")); });
        };
    }
    void TearDown() override { stop(); }

    std::string launcher() const {
        return (home.path() + QStringLiteral("/kagirio")).toStdString();
    }
    ServiceActivation activation() const {
        return ServiceActivation(home.path().toStdString() + "/dbus-1/services/" +
                                 ServiceActivation::kFileName);
    }
    // The program's data folder is the test's current folder.
    static std::string dataFolder() { return std::filesystem::current_path().string(); }
    static bool nameOwned() {
        return bus->connect(QStringLiteral("kagirio-test-looker"))
            .interface()
            ->isServiceRegistered(kSecretStoreName)
            .value();
    }

    // The main window's menu, opened as a right click opens it, and its row for the store.
    QAction* openServiceRow(ProgramWindowsProbe& program) {
        auto* menu = control<QMenu>(program.main(), "commandMenu");
        QTest::mouseClick(program.main().windowHandle(), Qt::RightButton, {}, QPoint(40, 130));
        EXPECT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions()) {
            if (action->text() == kRowText) {
                return action;
            }
        }
        ADD_FAILURE() << "no row for the secret store";
        return nullptr;
    }
    void clickRow(ProgramWindowsProbe& program, QAction* row) {
        auto* menu = control<QMenu>(program.main(), "commandMenu");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(row).center());
        EXPECT_FALSE(menu->isVisible());
    }

    // secret-tool run against the test's bus, to be waited for with finish().
    std::unique_ptr<QProcess> secretTool(const QStringList& arguments,
                                         const QByteArray& input = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("secret-tool"), arguments);
        EXPECT_TRUE(process->waitForStarted(kClientDeadline));
        process->write(input);
        process->closeWriteChannel();
        return process;
    }
    // Waits (the service answering meanwhile) until the client ended; its exit code.
    static int finish(QProcess& process) {
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; },
                                           kClientDeadline);
        EXPECT_TRUE(ended) << "secret-tool did not end";
        if (!ended) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static inline PrivateBus* bus = nullptr;
    QTemporaryDir home;
};

// The row means what kagirio-cli's on and off mean: it writes and removes the same file, and
// the store is provided, or not, at once.
TEST_F(SecretStoreTest, TheMenuRowTurnsTheActivationFileAndTheServiceOnAndOff) {
    ProgramWindowsProbe& program = startLoggedIn({entry("Mail")});
    QAction* row = openServiceRow(program);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isCheckable());
    EXPECT_FALSE(row->isChecked());
    clickRow(program, row);
    EXPECT_TRUE(activation().servesFolder(dataFolder()));
    EXPECT_EQ(activation().status().launcher, launcher());
    EXPECT_TRUE(secretStore()->serving());
    EXPECT_TRUE(nameOwned());

    EXPECT_TRUE(openServiceRow(program)->isChecked());
    clickRow(program, row);
    EXPECT_EQ(activation().status().holder, ServiceActivation::Holder::Nobody);
    EXPECT_FALSE(secretStore()->serving());
    EXPECT_FALSE(nameOwned());
    EXPECT_FALSE(openServiceRow(program)->isChecked());
    press(*control<QMenu>(program.main(), "commandMenu"), Qt::Key_Escape);

    // Turned on by kagirio-cli meanwhile: the check mark says so when the menu opens.
    ASSERT_EQ(activation().turnOn(launcher(), dataFolder()), ServiceActivation::TurnedOn::Written);
    EXPECT_TRUE(openServiceRow(program)->isChecked());
    press(*control<QMenu>(program.main(), "commandMenu"), Qt::Key_Escape);
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(SecretStoreTest, TheRowLeavesAnotherProgramsFileAndSaysWhoseItIs) {
    const QByteArray theirs =
        "[D-BUS Service]\nName=org.freedesktop.secrets\n"
        "Exec=/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets\n";
    QDir().mkpath(home.path() + QStringLiteral("/dbus-1/services"));
    writeFile(activation().file().c_str(), theirs);
    ProgramWindowsProbe& program = startLoggedIn({entry("Mail")});
    QAction* row = openServiceRow(program);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isChecked());
    clickRow(program, row);
    EXPECT_EQ(
        desktop.takeShown(),
        QStringList{QStringLiteral("message: ") + QString::fromStdString(activation().file()) +
                    QStringLiteral(" はほかのプログラム（/usr/bin/gnome-keyring-daemon）の"
                                   "起動ファイルなので、カギリオはデスクトップのパスワード"
                                   "保管を提供できません。このファイルはそのままにしました。")});
    EXPECT_EQ(readFile(activation().file().c_str()), theirs);
    EXPECT_FALSE(secretStore()->serving());
    EXPECT_FALSE(openServiceRow(program)->isChecked());
    press(*control<QMenu>(program.main(), "commandMenu"), Qt::Key_Escape);
}

// Another program owns the name: the program says once which, and leaves the name to it.
TEST_F(SecretStoreTest, AtTheStartAnotherProviderIsNamedOnceAndLeftAlone) {
    QDBusConnection other = bus->connect(QStringLiteral("kagirio-test-other-provider"));
    ASSERT_TRUE(other.registerService(kSecretStoreName));
    ASSERT_EQ(activation().turnOn(launcher(), dataFolder()), ServiceActivation::TurnedOn::Written);
    writeTaskFile("pw");
    ProgramWindowsProbe& program = start();
    secretStore()->startIfOn();  // as the program starts
    // Told once the start's own handler is over.
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown += desktop.takeShown();
            return !shown.isEmpty();
        },
        kClientDeadline));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("message: 「")));
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(
        "」がすでにデスクトップのパスワード保管を提供しているため、カギリオは提供しません。")));
    EXPECT_FALSE(secretStore()->serving());
    EXPECT_TRUE(program.login().isVisible());
    EXPECT_TRUE(other.unregisterService(kSecretStoreName));
}

// What the user sees of a client: the item it stored listed at once; a lookup while locked
// brings the login window forward (no other window), a login lets it print the secret, Esc
// makes it fail, and the program ends as Esc ends it.
TEST_F(SecretStoreTest, ALookupWhileLockedWaitsForTheLoginWindowAndEscRefusesIt) {
    ASSERT_EQ(activation().turnOn(launcher(), dataFolder()), ServiceActivation::TurnedOn::Written);
    ProgramWindowsProbe& program = startLoggedIn({entry("Mail")}, "30000", "pw");
    secretStore()->startIfOn();  // as the program starts
    ASSERT_TRUE(secretStore()->serving());
    const QStringList attributes = {QStringLiteral("service"), QStringLiteral("git")};
    auto stored = secretTool(
        QStringList{QStringLiteral("store"), QStringLiteral("--label=鍵 Git")} + attributes,
        "秘密-1");
    ASSERT_EQ(finish(*stored), 0) << stored->readAllStandardError().toStdString();
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Mail"), QStringLiteral("鍵 Git")}));

    const QSignalSpy wanted(secretStore(), &startup::SecretStoreSwitch::unlockWanted);
    for (const bool logIn : {true, false}) {
        SCOPED_TRACE(logIn ? "log in" : "Esc");
        type(program.main(), QStringLiteral("l"));
        ASSERT_TRUE(program.login().isVisible());
        // The user is elsewhere: another window of the desktop is active.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        const int before = static_cast<int>(wanted.count());

        auto lookup = secretTool(QStringList{QStringLiteral("lookup")} + attributes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.count() > before; }, kClientDeadline));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program.login()));
        EXPECT_FALSE(program.main().isVisible());
        EXPECT_FALSE(program.editor().isVisible());
        EXPECT_EQ(lookup->state(), QProcess::Running);  // it waits for the user
        if (logIn) {
            login(QStringLiteral("pw"));
            EXPECT_EQ(finish(*lookup), 0);
            EXPECT_EQ(QString::fromUtf8(lookup->readAllStandardOutput()), QStringLiteral("秘密-1"));
        } else {
            press(program.login(), Qt::Key_Escape);
            EXPECT_NE(finish(*lookup), 0);
            EXPECT_TRUE(lookup->readAllStandardOutput().isEmpty());
            EXPECT_EQ(desktop.takeShown(), QStringList{QStringLiteral("end")});
        }
    }
}

}  // namespace
}  // namespace kagirio::testing
