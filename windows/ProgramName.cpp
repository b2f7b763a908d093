#include "windows/ProgramName.h"

#include <QApplication>

#include "windows/ProgramIcon.h"
#include "windows/ProgramInfo.h"

namespace kagirio::windows {

void introduceToDesktop() {
    QApplication::setApplicationName(QStringLiteral("kagirio"));
    QApplication::setApplicationVersion(kVersion);
    // No display name: Qt would add it to every window title on X11 ("ログイン画面 — カギリオ").
    QGuiApplication::setDesktopFileName(kDesktopId);
    QApplication::setWindowIcon(programIcon());
}

}  // namespace kagirio::windows
