// The program's entry point: answers the command line, prepares the desktop, takes the data
// folder (or hands over to the copy that holds it), creates the three windows, provides the
// desktop's secret store when the user turned it on for this folder, and runs the event loop
// until the login window closes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <variant>

#include <QApplication>
#include <QDBusConnection>

#include "look/WindowStyle.h"
#include "process/MemoryUse.h"
#include "process/ProcessGuard.h"
#include "startup/CommandLine.h"
#include "startup/DataFolder.h"
#include "startup/ProgramName.h"
#include "startup/ProgramWindows.h"
#include "startup/SecondStart.h"
#include "startup/SecretStoreSwitch.h"
#include "store/Book.h"
#include "store/KdfParams.h"
#include "store/ServiceActivation.h"
#include "ui/Guard.h"
#include "ui/OpenDisplay.h"
#include "ui/QtDesktop.h"
#include "ui/QtRuntime.h"
#include "ui/ScreenLockWatch.h"

int main(int argc, char* argv[]) {
    kagirio::process::keepSecretsOutOfCoreDumps();
    kagirio::process::shareOneHeap();
    // --help, --version and a data folder that cannot serve need neither a display nor the
    // data folder.
    const auto answered = kagirio::startup::answerCommandLine(argc, argv, stdout, stderr);
    if (const int* status = std::get_if<int>(&answered)) {
        return *status;
    }
    const auto application = kagirio::ui::openDisplay(argc, argv);
    kagirio::startup::introduceToDesktop();
    // Only the login window's closing ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    kagirio::look::installFontSubstitutions();

    kagirio::ui::QtDesktop desktop;
    kagirio::ui::QtRuntime runtime;  // outlives the windows: waits for their work at the end
    kagirio::store::Book book(std::get<std::filesystem::path>(answered),
                              kagirio::store::KdfParams::production());
    // The companion answers no hand-over: it is named at once.
    if (!book.folderTakenByCompanion() &&
        kagirio::startup::handedOverToRunningCopy(book.folderState(), book.folder())) {
        return EXIT_SUCCESS;
    }
    if (!kagirio::startup::claimDataFolder(book, desktop)) {
        return EXIT_FAILURE;
    }
    // Started by a client through the bus or by the user, the login window comes first.
    kagirio::startup::SecretStoreSwitch secretStore(
        desktop, book, kagirio::store::ServiceActivation::forUser(),
        kagirio::startup::installedLauncher(), [] { return QDBusConnection::sessionBus(); });
    // A later start may be the bus's, for a client, after the store was turned on from the
    // companion: this copy then takes the name, which is what the bus waits for.
    const auto laterStarts = kagirio::startup::listenForLaterStarts(
        book.folderState(), book.folder(),
        [&] { kagirio::ui::guarded(desktop, [&] { secretStore.startIfOn(); }); });
    kagirio::ui::ScreenLockWatch screenLock;  // the desktop's buses, opened at the first login
    kagirio::startup::ProgramWindows windows(desktop, runtime, book, &screenLock, &secretStore);
    windows.showLogin();
    kagirio::ui::guarded(desktop, [&] { secretStore.startIfOn(); });
    return QApplication::exec();
}
