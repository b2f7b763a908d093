#pragma once

// A dbus-daemon of the test's own, without Qt: for tests of programs that speak to the bus
// through its activation files or its command-line tools. Nothing here touches the machine's
// own buses.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace kagirio::testing {

// A child run to its end within a minute (only a guard against a hang); its exit status, or
// -1 when it had to be killed.
inline int runChildToEnd(pid_t child) {
    if (child <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        ::poll(nullptr, 0, 10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a program found on PATH, its standard output and error where `actions` put them
// (the test's own without); -1 when it could not start.
inline pid_t spawnWords(const std::vector<std::string>& words,
                        posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return child;
}

// Runs a program found on PATH to its end, saying nothing; its exit status.
inline int runQuietly(const std::vector<std::string>& words) {
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int status = runChildToEnd(spawnWords(words, &quiet));
    ::posix_spawn_file_actions_destroy(&quiet);
    return status;
}

// The daemon, configured in `folder`; it activates services from `services` when that is
// given, and listens where `listen` says (a socket of its own in /tmp by default).
// address() is empty when it did not start.
class OwnDbusDaemon {
  public:
    explicit OwnDbusDaemon(const std::filesystem::path& folder, const std::string& services = {},
                           const std::string& listen = "unix:tmpdir=/tmp") {
        const std::string config = (folder / "bus.conf").string();
        std::ofstream(config, std::ios::trunc)
            << "<busconfig><listen>" << listen << "</listen><auth>EXTERNAL</auth>"
            << (services.empty() ? "" : "<servicedir>" + services + "</servicedir>")
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        daemon_ = spawnWords(
            {"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"}, &actions);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        readAddress(out[0]);
        ::close(out[0]);
    }
    ~OwnDbusDaemon() {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            runChildToEnd(daemon_);
        }
    }
    OwnDbusDaemon(const OwnDbusDaemon&) = delete;
    OwnDbusDaemon& operator=(const OwnDbusDaemon&) = delete;

    const std::string& address() const { return address_; }

    // Asks the bus to start a service by its name and returns once it answered.
    void askToStart(const std::string& name) const {
        runQuietly({"dbus-send", "--bus=" + address_, "--print-reply",
                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.StartServiceByName", "string:" + name, "uint32:0"});
    }

  private:
    void readAddress(int fd) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string text;
        while (text.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (const std::size_t end = text.find('\n'); end != std::string::npos) {
            address_ = text.substr(0, end);
        }
    }

    pid_t daemon_ = -1;
    std::string address_;
};

}  // namespace kagirio::testing
