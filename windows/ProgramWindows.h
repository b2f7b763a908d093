#pragma once

#include <memory>

#include "store/Book.h"
#include "ui/Desktop.h"
#include "windows/EntryEditor.h"
#include "windows/LoginWindow.h"
#include "windows/MainWindow.h"

namespace kagirio::windows {

// The program's three windows, and what follows from what each one reports. They are made in
// this order: the login window, which reads "task.dat" before the others exist; then the main
// window and the editor, once the login window is on the screen, so it shows without waiting
// for them (or earlier, as soon as anything needs them). They live for the whole run; none of
// them knows another.
class ProgramWindows {
  public:
    ProgramWindows(ui::Desktop& desktop, store::Book& book);
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Shows the login window; the main window and the editor follow its first paint.
    void showLogin();

    LoginWindow& login() { return login_; }
    MainWindow& main();
    EntryEditor& editor();

  private:
    void makeMainWindowAndEditor();
    void connectMainWindowAndEditor();
    // A logged-in user: the main window in place of the login window, filled from the book;
    // once it is drawn, task.dat is checked.
    void openMainWindow();
    // The main window's quit: the login window is shown and closed, which ends the program.
    void endFromMainWindow();
    // Runs what follows a window's report as a handler of its own.
    template <typename Step>
    void guarded(Step&& step);

    ui::Desktop& desktop_;
    store::Book& book_;
    LoginWindow login_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<EntryEditor> editor_;
};

}  // namespace kagirio::windows
