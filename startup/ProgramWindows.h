#pragma once

#include <memory>

#include "startup/SecretStoreSwitch.h"
#include "store/Book.h"
#include "store/LoginOutcome.h"
#include "ui/CopyWatch.h"
#include "ui/Desktop.h"
#include "ui/IdleWatch.h"
#include "ui/OffThread.h"
#include "ui/Runtime.h"
#include "ui/ScreenLockWatch.h"
#include "windows/EntryEditor.h"
#include "windows/LoginWindow.h"
#include "windows/MainWindow.h"
#include "windows/OtherMachines.h"

namespace kagirio::startup {

// The program's three windows, and what follows from what each one reports. They are made in
// this order: the login window, which reads "task.dat" before the others exist; then the main
// window and the editor, once the login window is on the screen, so it shows without waiting
// for them (or earlier, as soon as anything needs them). They live for the whole run; none of
// them knows another.
class ProgramWindows {
  public:
    // screenLock: the desktop's signals to lock on, none for a program without them.
    // secretStore: the desktop's secret store, which the windows serve: a client waiting for
    // the book brings the login window forward, and every login and lock is told to it; none
    // for a program without it (and no menu row for it).
    ProgramWindows(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book,
                   ui::ScreenLockWatch* screenLock = nullptr,
                   SecretStoreSwitch* secretStore = nullptr);
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Shows the login window; the main window and the editor follow its first paint.
    void showLogin();

    // Locks the program: boxes closed (as no / OK), the editor and the main window hidden and
    // emptied, the book's key and entries forgotten, and the login window shown for the next
    // login. Only while the book is open; the folder's lock stays held.
    void lock();

  private:
    // Tests look into the windows through it.
    friend class ProgramWindowsProbe;

    // The main window and the editor, made now if they are not yet.
    windows::MainWindow& main();
    windows::EntryEditor& editor();
    void makeMainWindowAndEditor();
    void connectMainWindowAndEditor();
    // A logged-in user: the main window in place of the login window, filled from the book
    // with what the loading met told; once it is drawn, the login's follow-up runs.
    void openMainWindow(const store::LoginOutcome& outcome);
    // Whether task.dat knows the password data.dat proved: checked off the window's thread,
    // behind the main window, and not waited for.
    void followLogin();
    // The main window's quit: the login window is shown and closed, which ends the program.
    void endFromMainWindow();
    // From the login on, what locks the program again is watched.
    void watchForLock();
    void tellDroppedEdit();
    void connectSecretStore();
    // A client waits for the book: the login window in front, as it is, for the user to log
    // in or leave; nothing when the book is open.
    void bringLoginForward();
    void refreshListForClients();
    // Runs what follows a window's report as a handler of its own.
    template <typename Step>
    void guarded(Step&& step);

    ui::Desktop& desktop_;
    ui::Runtime& runtime_;
    store::Book& book_;
    // The secret copies any window put on the clipboard; it outlives the windows' fields.
    ui::CopyWatch copies_;
    windows::LoginWindow login_;
    std::unique_ptr<windows::MainWindow> main_;
    std::unique_ptr<windows::EntryEditor> editor_;
    // The check of "task.dat" after a login, unawaited; made with the main window.
    ui::OffThread* passwordFileCheck_ = nullptr;
    // Other machines' saves merged while the book is open; made with the main window.
    windows::OtherMachines* otherMachines_ = nullptr;
    // What the last login left to run once the main window is drawn; a lock drops it.
    store::PasswordFileFollowUp followUp_;
    ui::IdleWatch idleWatch_;
    ui::ScreenLockWatch* screenLock_;
    SecretStoreSwitch* secretStore_;
    bool open_ = false;         // logged in, not locked since
    bool editDropped_ = false;  // a lock dropped an edit; the next login says so
};

}  // namespace kagirio::startup
