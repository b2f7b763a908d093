#include "windows/ProgramWindows.h"

#include "ui/FirstPaint.h"

namespace kagirio::windows {

ProgramWindows::ProgramWindows(ui::Desktop& desktop, const store::KdfParams& kdf)
    : desktop_(desktop),
      kdf_(kdf),
      login_(desktop, kdf, [this]() -> MainWindow& { return main(); }) {}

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
    main_ = std::make_unique<MainWindow>(desktop_, kdf_, login_);
    editor_ = std::make_unique<EntryEditor>(desktop_, *main_);
    main_->setEditor(*editor_);
}

}  // namespace kagirio::windows
