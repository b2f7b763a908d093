#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ProgramWindowsProbe.h"
#include "ScriptedDesktop.h"
#include "ScriptedRuntime.h"
#include "startup/SecretStoreSwitch.h"
#include "store/Book.h"
#include "store/Entry.h"
#include "store/KdfParams.h"
#include "ui/ScreenLockWatch.h"

namespace kagirio::testing {

// An entry as a test adds it: only what the test names matters.
inline store::Entry entry(const char* title, const char* login = "me", const char* password = "pw",
                          const char* url = "*") {
    return {title, url, login, password};
}

using startup::ProgramWindowsProbe;
using windows::EntryEditor;
using windows::LoginWindow;
using windows::MainWindow;

// Runs the real windows in a fresh current folder, with cheap key derivation, a scripted
// desktop and a scripted runtime. Keys and clicks are real Qt events sent where the keyboard focus
// is.
class WindowTest : public ::testing::Test {
  protected:
    WindowTest();
    ~WindowTest() override;

    static void writeFile(const char* name, const QByteArray& bytes);
    static QByteArray readFile(const char* name);
    // "setting.ini" with the given line 2.
    static void writeSettings(const QByteArray& delay);
    // "task.dat" of a user who chose the given master password (empty: none).
    static void writeTaskFile(const std::string& password);
    // A sealed "data.dat" holding these entries (written in UTF-8 here, stored in CP932)
    // under the given master password.
    static void writeEntries(const std::string& password, const std::vector<store::Entry>& entries);
    // The entry (in UTF-8) as the book stores it, in CP932.
    static store::Entry stored(const store::Entry& entry);
    // The same with the entries' bytes stored as they are.
    static void writeEntryBytes(const std::string& password,
                                const std::vector<store::Entry>& entries);
    // The lines of "data.dat" opened under the given master password, in UTF-8.
    static std::vector<std::string> storedLines(const std::string& password);

    // Takes the folder and creates the three windows as the program does; the login window is
    // shown.
    ProgramWindowsProbe& start();
    // A user with these files: master password, settings line 2, entries. Logs in.
    ProgramWindowsProbe& startLoggedIn(const std::vector<store::Entry>& entries,
                                       const QByteArray& delay = "30000",
                                       const std::string& password = "");
    // Ends the run: the windows go, then the book with the folder's lock.
    void stop();
    // The book of the run start() began.
    store::Book& book() { return *book_; }
    // Types the password into the login window and releases Enter; the work it starts runs,
    // and so does what follows the main window's drawing.
    void login(const QString& password);
    // Draws the main window, as the screen asks it to when it is shown, and lets what waits for
    // that start.
    void paintMainWindow();

    // Types text into a control one character at a time, as key events carrying the text.
    static void typeInto(QWidget* control, const QString& text);
    static void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    static void type(QWidget& window, const QString& text);
    static void click(QWidget& window, const char* button);
    // Copies a field's selection through its context menu, opened at `at` and answered with a
    // click on its "Copy".
    static void copyByContextMenu(QLineEdit& field, QPoint at);
    // What a field tells the input method that asks: whether it takes part, and the hints.
    static bool takesInputMethod(QWidget* field);
    static Qt::InputMethodHints inputMethodHints(QWidget* field);
    void clickRow(int row);

    template <typename Control>
    static Control* control(QWidget& window, const char* name) {
        auto* found = window.findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no control " << name;
        return found;
    }
    QString text(QWidget& window, const char* lineEdit) {
        return control<QLineEdit>(window, lineEdit)->text();
    }
    QStringList listedTitles();
    int selectedRow();
    QWidget* focused(QWidget& window) { return window.focusWidget(); }

    ScriptedDesktop desktop;
    ScriptedRuntime runtime{desktop};
    // The desktop's lock signals the next start() watches; none by default.
    ui::ScreenLockWatch* screenLock = nullptr;
    // The desktop's secret store the next start() makes for its book and serves; none by
    // default.
    std::function<std::unique_ptr<startup::SecretStoreSwitch>(store::Book&)> makeSecretStore;
    // The one the run start() began made; null without one.
    startup::SecretStoreSwitch* secretStore() { return secretStore_.get(); }

  private:
    QTemporaryDir folder_;
    QByteArray previousFolder_;
    std::unique_ptr<store::Book> book_;
    std::unique_ptr<startup::SecretStoreSwitch> secretStore_;
    std::unique_ptr<startup::ProgramWindows> program_;
    std::unique_ptr<ProgramWindowsProbe> probe_;
};

}  // namespace kagirio::testing
