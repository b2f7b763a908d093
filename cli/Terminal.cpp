#include "cli/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kagirio::cli {

namespace {

// The terminal as it was before echo went off, for a signal that ends the companion at the
// prompt (Ctrl+C): the user's shell must not be left without echo.
termios savedTerminal{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

extern "C" void restoreAndEnd(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo is off while it lives, and back as it was however the reading ends.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
            return;
        }
        struct sigaction ending {};
        ending.sa_handler = restoreAndEnd;
        ::sigemptyset(&ending.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &ending, &previous_[i]);
        }
        termios quiet = savedTerminal;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        }
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }

  private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
    bool active_ = false;
};

// One line of standard input, read byte by byte with read(2), so that no library buffer keeps
// a copy of it, into a string that is wiped when it goes.
std::optional<store::Secret> readLine() {
    std::string line;
    line.reserve(1024);  // a password fits without the string moving, and leaving a copy
    bool gotAny = false;
    for (char c = 0;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n') {
            gotAny = gotAny || got > 0;
            break;
        }
        gotAny = true;
        line.push_back(c);
    }
    if (!gotAny) {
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
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    return readLine();
}

}  // namespace kagirio::cli
