#pragma once

#include <QString>

namespace kagirio::ui {

// The program's name: caption of the taskbar button, the main window and every message box.
inline const QString kApplicationTitle = QStringLiteral("カギリオ");

}  // namespace kagirio::ui
