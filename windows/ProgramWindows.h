#pragma once

#include "store/KdfParams.h"
#include "ui/Desktop.h"
#include "windows/EntryEditor.h"
#include "windows/LoginWindow.h"
#include "windows/MainWindow.h"

namespace kagirio::windows {

// The program's three windows, created in this order (the login window reads "task.dat"
// before the others exist) and linked to one another. They live for the whole run.
struct ProgramWindows {
    ProgramWindows(ui::Desktop& desktop, const store::KdfParams& kdf)
        : login(desktop, kdf), main(desktop, kdf, login), editor(desktop, main) {
        login.setMainWindow(main);
        main.setEditor(editor);
    }

    LoginWindow login;
    MainWindow main;
    EntryEditor editor;
};

}  // namespace kagirio::windows
