#include "startup/ProgramWindows.h"

#include <utility>

#include "look/WindowStyle.h"
#include "process/MemoryUse.h"
#include "store/Messages.h"
#include "ui/FirstPaint.h"
#include "ui/Guard.h"

namespace kagirio::startup {

template <typename Step>
void ProgramWindows::guarded(Step&& step) {
    ui::guarded(desktop_, std::forward<Step>(step));
}

ProgramWindows::ProgramWindows(ui::Desktop& desktop, ui::Runtime& runtime, store::Book& book,
                               ui::ScreenLockWatch* screenLock, SecretStoreSwitch* secretStore)
    : desktop_(desktop),
      runtime_(runtime),
      book_(book),
      login_(desktop, runtime, book),
      idleWatch_(runtime),
      screenLock_(screenLock),
      secretStore_(secretStore) {
    QObject::connect(&login_, &windows::LoginWindow::loggedIn, &login_,
                     [this](const store::LoginOutcome& outcome) {
                         // A client waiting for the login is answered first: a box the main
                         // window's filling may show (setting.ini unread) must not hold it.
                         if (secretStore_) {
                             guarded([this] { secretStore_->bookOpened(); });
                         }
                         guarded([&] { openMainWindow(outcome); });
                         guarded([this] { tellDroppedEdit(); });
                     });
    if (secretStore_) {
        connectSecretStore();
    }
    QObject::connect(&idleWatch_, &ui::IdleWatch::idle, &login_,
                     [this] { guarded([this] { lock(); }); });
    if (screenLock_) {
        QObject::connect(screenLock_, &ui::ScreenLockWatch::lockWanted, &login_,
                         [this] { guarded([this] { lock(); }); });
    }
    // A change that is saved but may not survive a power cut is told once the step that made
    // it is over (the editor closed, the list shown), not in the middle of it.
    book_.setNotDurableReport([this](const store::Report& report) {
        QMetaObject::invokeMethod(
            &login_,
            [this,
             shown = QString::fromStdString(store::describe(report, store::Language::Japanese))] {
                guarded([this, &shown] { desktop_.showError(shown); });
            },
            Qt::QueuedConnection);
    });
    // What a save merged first is told once the save's step is over, like the above.
    book_.setOutsideNews([this](const store::OutsideNews& news) {
        if (otherMachines_) {
            otherMachines_->tellLater(news);
        }
    });
}

void ProgramWindows::showLogin() {
    login_.show();
    ui::afterFirstPaint(login_, [this] { makeMainWindowAndEditor(); });
}

void ProgramWindows::connectSecretStore() {
    QObject::connect(secretStore_, &SecretStoreSwitch::unlockWanted, &login_,
                     [this] { guarded([this] { bringLoginForward(); }); });
    QObject::connect(secretStore_, &SecretStoreSwitch::lockWanted, &login_,
                     [this] { guarded([this] { lock(); }); });
    QObject::connect(secretStore_, &SecretStoreSwitch::itemsChanged, &login_,
                     [this] { guarded([this] { refreshListForClients(); }); });
    // Esc, the quit button or any other close of the login window: the program ends, and a
    // client waiting for the login hears first that none comes.
    QObject::connect(&login_, &windows::LoginWindow::leaving, &login_,
                     [this] { guarded([this] { secretStore_->loginLeft(); }); });
    // The book tells of a change from inside the step that made it, a client's own call
    // among them: the clients hear of it once that step is over, once for a burst of changes.
    book_.setEntriesChanged([this] {
        if (std::exchange(clientsToTell_, true)) {
            return;
        }
        QMetaObject::invokeMethod(
            &login_,
            [this] {
                clientsToTell_ = false;
                guarded([this] { secretStore_->bookChanged(); });
            },
            Qt::QueuedConnection);
    });
}

void ProgramWindows::bringLoginForward() {
    if (open_) {
        return;
    }
    login_.show();
    look::bringForward(login_);
}

// What a client stored or deleted is listed like any entry the user sees and may delete.
void ProgramWindows::refreshListForClients() {
    if (open_ && main_) {
        main_->rebuildTitleList();
    }
}

windows::MainWindow& ProgramWindows::main() {
    makeMainWindowAndEditor();
    return *main_;
}

windows::EntryEditor& ProgramWindows::editor() {
    makeMainWindowAndEditor();
    return *editor_;
}

void ProgramWindows::makeMainWindowAndEditor() {
    if (main_) {
        return;
    }
    main_ = std::make_unique<windows::MainWindow>(desktop_, runtime_, book_, copies_, secretStore_);
    editor_ = std::make_unique<windows::EntryEditor>(desktop_, book_, copies_);
    passwordFileCheck_ = new ui::OffThread(desktop_, runtime_, *main_, ui::OffThread::Wait::Unseen);
    otherMachines_ = new windows::OtherMachines(desktop_, runtime_, book_, *main_);
    connectMainWindowAndEditor();
    // The main window's own window on the desktop is made now, while the user types the
    // password, rather than in the moment after Enter.
    main_->ensurePolished();
    main_->winId();
}

void ProgramWindows::connectMainWindowAndEditor() {
    windows::MainWindow* const main = main_.get();
    windows::EntryEditor* const editor = editor_.get();
    QObject::connect(main, &windows::MainWindow::addRequested, editor,
                     [this, editor] { guarded([editor] { editor->startAdd(); }); });
    QObject::connect(main, &windows::MainWindow::changeRequested, editor,
                     [this, editor](const store::Entry& entry, store::EntryId id) {
                         guarded([&] { editor->startChange(entry, id); });
                     });
    QObject::connect(main, &windows::MainWindow::quitRequested, main,
                     [this] { guarded([this] { endFromMainWindow(); }); });
    QObject::connect(editor, &windows::EntryEditor::submitted, main,
                     [this, main] { guarded([main] { main->rebuildTitleList(); }); });
    QObject::connect(main, &windows::MainWindow::lockRequested, main,
                     [this] { guarded([this] { lock(); }); });
    QObject::connect(otherMachines_, &windows::OtherMachines::merged, main,
                     [this, main](const store::OutsideNews& news) {
                         guarded([&] { main->showOutsideNews(news); });
                     });
}

void ProgramWindows::openMainWindow(const store::LoginOutcome& outcome) {
    windows::MainWindow& window = main();
    window.present();
    login_.hide();
    // The book is open, whatever filling the window meets. Once the window is on the screen,
    // so the user does not wait for any of it: the desktop's buses (opened at the first
    // login), the memory the login freed, and the login's follow-up.
    watchForLock();
    followUp_ = outcome.followUp;
    ui::afterFirstPaint(window, [this] {
        if (open_ && screenLock_) {
            screenLock_->arm();
        }
        process::returnFreedMemory();  // what the login read, opened and copied
        guarded([this] { followLogin(); });
        // What synchronisers left while the program was locked or not running.
        if (open_) {
            guarded([this] { otherMachines_->start(); });
        }
    });
    window.fill(outcome.loading);
    if (open_) {
        idleWatch_.start(window.autoLockMinutes());  // as the settings read now say
    }
}

// Asking the verifier takes a derivation, which the user does not wait for and which must not
// slow the main window's first drawing.
void ProgramWindows::followLogin() {
    const store::PasswordFileFollowUp followUp = std::exchange(followUp_, {});
    if (!followUp.needed()) {
        return;
    }
    passwordFileCheck_->run([followUp] { return followUp.check(); },
                            [followUp](store::PasswordFileCheck::Answer answer) {
                                followUp.finish(std::move(answer));
                                process::returnFreedMemory();
                            });
}

void ProgramWindows::watchForLock() {
    open_ = true;
    idleWatch_.start(main().autoLockMinutes());
}

void ProgramWindows::tellDroppedEdit() {
    if (open_ && editDropped_) {
        editDropped_ = false;
        desktop_.showMessage(QStringLiteral("編集中の内容は破棄されました。"));
    }
}

void ProgramWindows::lock() {
    if (!open_) {
        return;  // locked already, or not logged in yet
    }
    open_ = false;
    followUp_ = {};  // not started yet: the password's copy goes with the lock
    idleWatch_.stop();
    desktop_.closeBoxes();
    if (editor().dropEdit()) {
        editDropped_ = true;
    }
    otherMachines_->stop();
    main().forgetAndHide();
    book_.lock();
    if (secretStore_) {
        secretStore_->bookLocked();
    }
    login_.showForNextLogin();
    if (screenLock_) {
        screenLock_->disarm();  // last: a sleep waits until the windows are shut
    }
}

void ProgramWindows::endFromMainWindow() {
    login_.show();
    login_.close();  // closing the login window ends the program
}

}  // namespace kagirio::startup
