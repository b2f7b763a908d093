// The program's entry point: prepares the desktop, takes the data folder, creates the three
// windows and runs the event loop until the login window closes.
#include <cstdlib>

#include <QApplication>

#include "store/Book.h"
#include "store/KdfParams.h"
#include "ui/ApplicationTitle.h"
#include "ui/ProcessGuard.h"
#include "ui/QtDesktop.h"
#include "ui/ScreenLockWatch.h"
#include "windows/DataFolder.h"
#include "windows/ProgramIcon.h"
#include "windows/ProgramWindows.h"
#include "windows/WindowStyle.h"

int main(int argc, char* argv[]) {
    kagirio::ui::keepSecretsOutOfCoreDumps();
    QApplication application(argc, argv);
    QApplication::setApplicationName(kagirio::ui::kApplicationTitle);
    QApplication::setWindowIcon(kagirio::windows::programIcon());
    // Only the login window's closing ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    kagirio::windows::installFontSubstitutions();

    kagirio::ui::QtDesktop desktop;
    kagirio::store::Book book(kagirio::store::KdfParams::production());
    if (!kagirio::windows::claimDataFolder(book, desktop)) {
        return EXIT_FAILURE;
    }
    kagirio::ui::ScreenLockWatch screenLock;  // the desktop's buses, opened at the first login
    kagirio::windows::ProgramWindows windows(desktop, book, &screenLock);
    windows.showLogin();
    return QApplication::exec();
}
