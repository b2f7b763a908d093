#include "windows/ProgramWindows.h"

#include <utility>

#include "ui/FirstPaint.h"
#include "ui/Guard.h"

namespace kagirio::windows {

template <typename Step>
void ProgramWindows::guarded(Step&& step) {
    ui::guarded(desktop_, std::forward<Step>(step));
}

ProgramWindows::ProgramWindows(ui::Desktop& desktop, store::Book& book)
    : desktop_(desktop), book_(book), login_(desktop, book) {
    QObject::connect(&login_, &LoginWindow::loggedIn, &login_,
                     [this] { guarded([this] { openMainWindow(); }); });
}

void ProgramWindows::showLogin() {
    login_.show();
    ui::afterFirstPaint(login_, [this] { makeMainWindowAndEditor(); });
}

MainWindow& ProgramWindows::main() {
    makeMainWindowAndEditor();
    return *main_;
}

EntryEditor& ProgramWindows::editor() {
    makeMainWindowAndEditor();
    return *editor_;
}

void ProgramWindows::makeMainWindowAndEditor() {
    if (main_) {
        return;
    }
    main_ = std::make_unique<MainWindow>(desktop_, book_);
    editor_ = std::make_unique<EntryEditor>(desktop_, book_);
    connectMainWindowAndEditor();
}

void ProgramWindows::connectMainWindowAndEditor() {
    MainWindow* const main = main_.get();
    EntryEditor* const editor = editor_.get();
    QObject::connect(main, &MainWindow::addRequested, editor,
                     [this, editor] { guarded([editor] { editor->startAdd(); }); });
    QObject::connect(main, &MainWindow::changeRequested, editor,
                     [this, editor](const store::Entry& entry, const store::Line& oldTitle) {
                         guarded([&] { editor->startChange(entry, oldTitle); });
                     });
    QObject::connect(main, &MainWindow::quitRequested, main,
                     [this] { guarded([this] { endFromMainWindow(); }); });
    QObject::connect(editor, &EntryEditor::submitted, main,
                     [this, main] { guarded([main] { main->rebuildTitleList(); }); });
}

void ProgramWindows::openMainWindow() {
    MainWindow& window = main();
    window.present();
    login_.hide();
    window.fill();
    ui::afterFirstPaint(window, [this] { guarded([this] { login_.checkPasswordFile(); }); });
}

void ProgramWindows::endFromMainWindow() {
    login_.show();
    login_.close();  // closing the login window ends the program
}

}  // namespace kagirio::windows
