#include "startup/ProgramName.h"

#include <QApplication>

#include "look/ProgramIcon.h"
#include "windows/ProgramInfo.h"

namespace kagirio::startup {

void introduceToDesktop() {
    QApplication::setApplicationName(QStringLiteral("kagirio"));
    QApplication::setApplicationVersion(windows::kVersion);
    // No display name: Qt would add it to every window title on X11 ("ログイン画面 — カギリオ").
    QGuiApplication::setDesktopFileName(windows::kDesktopId);
    QApplication::setWindowIcon(look::programIcon());
}

}  // namespace kagirio::startup
