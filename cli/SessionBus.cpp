#include "cli/SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

extern char** environ;

namespace kagirio::cli {

namespace {

constexpr std::string_view kSecretStoreName = "org.freedesktop.secrets";
// Enough for a bus on this machine; a bus that takes longer is left unasked.
constexpr auto kMostWait = std::chrono::seconds(5);

// The session bus's address, when there is a bus to reach without starting one.
std::optional<std::string> sessionBusAddress() {
    const char* const given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given != nullptr && *given != '\0') {
        // An address that may start a bus (autolaunch:) is not asked: status only looks.
        if (std::string_view(given).find("autolaunch:") != std::string_view::npos) {
            return std::nullopt;
        }
        return std::string(given);
    }
    const char* const runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return std::nullopt;
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return std::nullopt;
    }
    // A path of the address holds no ',' ';' or '=' unescaped; a runtime folder that does is
    // left unasked rather than named wrongly.
    if (socket.find_first_of(",;=%") != std::string::npos) {
        return std::nullopt;
    }
    return "unix:path=" + socket;
}

void reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// dbus-send's reply to one call on the bus itself (its standard output), or nullopt when it
// failed, could not run or did not answer in time.
std::optional<std::string> askBus(const std::string& address, const char* method,
                                  const std::string& argument) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> words = {"dbus-send",
                                      "--bus=" + address,
                                      "--print-reply=literal",
                                      "--reply-timeout=3000",
                                      "--dest=org.freedesktop.DBus",
                                      "/org/freedesktop/DBus",
                                      std::string("org.freedesktop.DBus.") + method,
                                      "string:" + argument};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string reply;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + kMostWait;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            break;  // no answer in time
        }
        char buffer[256];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ended = got <= 0;
        reply.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(out[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        reap(child);
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return reply;
}

// The last word of a literal reply ("   boolean true", "   :1.5", "   uint32 42").
std::string_view lastWord(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == ' ')) {
        reply.remove_suffix(1);
    }
    const std::size_t space = reply.find_last_of(" \t\n");
    return space == std::string_view::npos ? reply : reply.substr(space + 1);
}

std::string processName(unsigned pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

SecretStoreOwner secretStoreOwner() {
    SecretStoreOwner found;
    const std::optional<std::string> address = sessionBusAddress();
    if (!address) {
        return found;
    }
    const std::string name(kSecretStoreName);
    const std::optional<std::string> has = askBus(*address, "NameHasOwner", name);
    if (!has) {
        return found;
    }
    if (lastWord(*has) != "true") {
        found.bus = SecretStoreOwner::Bus::Free;
        return found;
    }
    // Owned, whoever it is; the pid and the program as far as the bus still tells them.
    found.bus = SecretStoreOwner::Bus::Owned;
    const std::optional<std::string> owner = askBus(*address, "GetNameOwner", name);
    const std::optional<std::string> pid =
        owner ? askBus(*address, "GetConnectionUnixProcessID", std::string(lastWord(*owner)))
              : std::nullopt;
    if (pid) {
        const std::string_view digits = lastWord(*pid);
        std::from_chars(digits.data(), digits.data() + digits.size(), found.pid);
        found.program = found.pid != 0 ? processName(found.pid) : std::string();
    }
    return found;
}

}  // namespace kagirio::cli
