#include "cli/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kagirio::cli {

namespace {

// Echo is off while it lives, and back as it was however the reading ends.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
            return;
        }
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        }
    }

  private:
    termios saved_{};
    bool active_ = false;
};

// One line of standard input into a string that is wiped when it goes.
std::optional<store::Secret> readLine() {
    std::string line;
    line.reserve(1024);  // a password fits without the string moving, and leaving a copy
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) {
        line.push_back(static_cast<char>(c));
    }
    if (line.empty() && std::feof(stdin)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return store::Secret(std::move(line));
}

}  // namespace

std::optional<store::Secret> readMasterPassword(const std::string& prompt) {
    if (::isatty(STDIN_FILENO) == 0) {
        return readLine();
    }
    // Echo goes off before the prompt shows: what is typed after it is never seen, and the
    // switch, which drops what was typed ahead, cannot drop it.
    const EchoOff echoOff;
    std::cerr << prompt << std::flush;
    return readLine();
}

}  // namespace kagirio::cli
