#pragma once

#include "startup/ProgramWindows.h"

namespace kagirio::startup {

// The program's windows as tests and benchmarks reach them, to send their keys and clicks and
// look at what they show. The program itself hands no window out: each one reports upward.
class ProgramWindowsProbe {
  public:
    explicit ProgramWindowsProbe(ProgramWindows& program) : program_(program) {}

    void showLogin() { program_.showLogin(); }
    void lock() { program_.lock(); }
    windows::LoginWindow& login() { return program_.login_; }
    // The main window and the editor, made now if the login window has not been drawn yet.
    windows::MainWindow& main() { return program_.main(); }
    windows::EntryEditor& editor() { return program_.editor(); }

  private:
    ProgramWindows& program_;
};

}  // namespace kagirio::startup
