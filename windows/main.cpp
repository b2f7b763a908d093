// The program's entry point: answers the command line, prepares the desktop, takes the data
// folder (or hands over to the copy that holds it), creates the three windows and runs the
// event loop until the login window closes.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "store/Book.h"
#include "store/KdfParams.h"
#include "ui/MemoryUse.h"
#include "ui/OpenDisplay.h"
#include "ui/ProcessGuard.h"
#include "ui/QtDesktop.h"
#include "ui/ScreenLockWatch.h"
#include "windows/CommandLine.h"
#include "windows/DataFolder.h"
#include "windows/ProgramName.h"
#include "windows/ProgramWindows.h"
#include "windows/SecondStart.h"
#include "windows/WindowStyle.h"

int main(int argc, char* argv[]) {
    kagirio::ui::keepSecretsOutOfCoreDumps();
    kagirio::ui::shareOneHeap();
    // --help and --version need neither a display nor the data folder.
    if (const auto answered = kagirio::windows::answerCommandLine(argc, argv, stdout, stderr)) {
        return *answered;
    }
    const auto application = kagirio::ui::openDisplay(argc, argv);
    kagirio::windows::introduceToDesktop();
    // Only the login window's closing ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    kagirio::windows::installFontSubstitutions();

    kagirio::ui::QtDesktop desktop;
    kagirio::store::Book book(kagirio::store::KdfParams::production());
    // The companion answers no hand-over: it is named at once.
    if (!book.folderTakenByCompanion() &&
        kagirio::windows::handedOverToRunningCopy(book.folderState())) {
        return EXIT_SUCCESS;
    }
    if (!kagirio::windows::claimDataFolder(book, desktop)) {
        return EXIT_FAILURE;
    }
    const auto laterStarts = kagirio::windows::listenForLaterStarts(book.folderState());
    kagirio::ui::ScreenLockWatch screenLock;  // the desktop's buses, opened at the first login
    kagirio::windows::ProgramWindows windows(desktop, book, &screenLock);
    windows.showLogin();
    return QApplication::exec();
}
