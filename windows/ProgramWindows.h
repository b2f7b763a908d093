#pragma once

#include <memory>

#include "store/KdfParams.h"
#include "ui/Desktop.h"
#include "windows/EntryEditor.h"
#include "windows/LoginWindow.h"
#include "windows/MainWindow.h"

namespace kagirio::windows {

// The program's three windows, made in this order: the login window, which reads "task.dat"
// before the others exist; then the main window and the editor, once the login window is on
// the screen, so it shows without waiting for them (or earlier, as soon as anything needs
// them). They live for the whole run.
class ProgramWindows {
  public:
    ProgramWindows(ui::Desktop& desktop, const store::KdfParams& kdf);
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Shows the login window; the main window and the editor follow its first paint.
    void showLogin();

    LoginWindow& login() { return login_; }
    MainWindow& main();
    EntryEditor& editor();

  private:
    void makeMainWindowAndEditor();

    ui::Desktop& desktop_;
    const store::KdfParams kdf_;
    LoginWindow login_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<EntryEditor> editor_;
};

}  // namespace kagirio::windows
