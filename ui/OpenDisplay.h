#pragma once

#include <memory>

class QApplication;

namespace kagirio::ui {

// Makes the application, which connects to the display. Where there is no display to connect
// to, says so in one line on standard error and ends the process with status 1 (Qt alone would
// abort with its own paragraph). What Qt reports while it connects is passed on once it has.
std::unique_ptr<QApplication> openDisplay(int& argc, char** argv);

}  // namespace kagirio::ui
