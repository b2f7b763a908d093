// A second start on the data folder brings the running copy's shown windows forward, the
// editor in front when it is open, and only asks: it reads and writes nothing there.
#include <future>

#include <QApplication>
#include <QDir>

#include "WindowTest.h"
#include "startup/SecondStart.h"
#include "store/FolderLock.h"

namespace kagirio::testing {
namespace {

using namespace std::chrono_literals;

class SecondStartTest : public WindowTest {
  protected:
    // A second start from another thread, as another process would, with a lock of its own.
    static bool startAgain() {
        auto handedOver = std::async(std::launch::async, [] {
            const store::FolderLock lock(std::filesystem::current_path());
            return startup::handedOverToRunningCopy(lock.state(), std::filesystem::current_path());
        });
        EXPECT_TRUE(QTest::qWaitFor(
            [&handedOver] { return handedOver.wait_for(0s) == std::future_status::ready; }, 60000));
        return handedOver.get();
    }

    static QStringList folderNames() {
        return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

TEST_F(SecondStartTest, TheShownWindowComesForwardAndActiveTheEditorInFront) {
    ProgramWindowsProbe& program = startLoggedIn({{"メール", "*", "me", "pw"}});
    const auto laterStarts = startup::listenForLaterStarts(book().folderState(), book().folder());
    MainWindow& main = program.main();
    type(main, QStringLiteral("a"));
    EntryEditor& editor = program.editor();
    ASSERT_TRUE(editor.isVisible());
    struct Case {
        QWidget* activeBefore;
        QWidget* hidden;
        QWidget* expected;
    };
    const Case cases[] = {
        {&main, nullptr, &editor},  // the editor comes in front of the main window
        {&main, &editor, &main},    // with the editor closed, the main window
    };
    for (const Case& c : cases) {
        if (c.hidden != nullptr) {
            c.hidden->hide();
        }
        c.activeBefore->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.activeBefore, 30000));
        const QByteArray entries = readFile("data.dat");
        const QStringList names = folderNames();

        EXPECT_TRUE(startAgain());
        EXPECT_TRUE(
            QTest::qWaitFor([&c] { return QApplication::activeWindow() == c.expected; }, 30000));
        EXPECT_TRUE(main.isVisible());
        EXPECT_FALSE(program.login().isVisible());
        EXPECT_EQ(readFile("data.dat"), entries);
        EXPECT_EQ(folderNames(), names);
    }
    EXPECT_EQ(desktop.takeShown(), QStringList());
}

TEST_F(SecondStartTest, BeforeTheLoginTheLoginWindowComesForward) {
    writeTaskFile("pw");
    ProgramWindowsProbe& program = start();
    const auto laterStarts = startup::listenForLaterStarts(book().folderState(), book().folder());
    program.login().showMinimized();
    EXPECT_TRUE(startAgain());
    EXPECT_TRUE(QTest::qWaitFor(
        [&program] { return QApplication::activeWindow() == &program.login(); }, 30000));
    EXPECT_FALSE(program.login().isMinimized());
}

// Without the folder there is nobody to ask, and a copy that does not hold it listens to nobody.
TEST_F(SecondStartTest, NobodyIsAskedOrListenedToWithoutTheFolderHeld) {
    EXPECT_FALSE(startAgain());
    const store::FolderLock first(std::filesystem::current_path());
    const store::FolderLock second(std::filesystem::current_path());
    ASSERT_FALSE(second.held());
    EXPECT_EQ(startup::listenForLaterStarts(second.state(), std::filesystem::current_path()),
              nullptr);
}

}  // namespace
}  // namespace kagirio::testing
