#include "cli/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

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

// Reads what one call gives, at most count bytes; -1 on an error other than an interruption.
ssize_t readSome(char* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, into, count);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// One line of standard input into a string that is wiped when it goes, read straight with
// read(2), so that no library buffer keeps a copy of it. Only the line is taken from the input:
// in blocks where what follows it can be given back (a file, which is then set just after the
// line) or is not read at all (a terminal gives a line per read); byte by byte from a pipe,
// whose rest stays for whoever reads it next (an import of /dev/stdin). Never more than
// kMaxPasswordLineBytes and its line end.
PasswordLine readLine() {
    std::string buffer(kMaxPasswordLineBytes + 2, '\0');  // the line, CR and LF
    const bool seekable = ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
    const bool blocks = seekable || ::isatty(STDIN_FILENO) != 0;
    std::size_t filled = 0;
    std::size_t lineEnd = std::string::npos;
    while (filled < buffer.size() && lineEnd == std::string::npos) {
        const ssize_t got = readSome(buffer.data() + filled, blocks ? buffer.size() - filled : 1);
        if (got <= 0) {
            break;
        }
        const std::size_t newline =
            std::string_view(buffer).substr(filled, static_cast<std::size_t>(got)).find('\n');
        if (newline != std::string_view::npos) {
            lineEnd = filled + newline;
        }
        filled += static_cast<std::size_t>(got);
    }
    PasswordLine line;
    if (filled == 0) {
        store::wipe(buffer);
        return line;
    }
    if (lineEnd != std::string::npos && seekable) {
        ::lseek(STDIN_FILENO, static_cast<off_t>(lineEnd + 1) - static_cast<off_t>(filled),
                SEEK_CUR);
    }
    std::size_t size = lineEnd == std::string::npos ? filled : lineEnd;
    if (size > 0 && buffer[size - 1] == '\r') {
        --size;
    }
    if (size > kMaxPasswordLineBytes) {
        store::wipe(buffer);
        line.outcome = PasswordLine::Outcome::TooLong;
        return line;
    }
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(), '\0');
    buffer.resize(size);  // shrinks in place: no copy
    line.outcome = PasswordLine::Outcome::Read;
    line.password = store::Secret(std::move(buffer));
    return line;
}

}  // namespace

PasswordLine readMasterPassword(const std::string& prompt) {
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
