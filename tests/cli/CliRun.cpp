#include "CliRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kagirio::cli::testing {

namespace {

// What a run is bounded by, so a command that waits for input cannot hang the suite.
constexpr int kMostMilliseconds = 20000;

std::vector<std::string> environmentOf(const Environment& settings) {
    std::vector<std::string> all;
    for (const std::string name : {"PATH", "HOME"}) {
        const bool set = std::any_of(settings.begin(), settings.end(), [&](const std::string& s) {
            return s.starts_with(name + "=");
        });
        if (const char* value = std::getenv(name.c_str()); value != nullptr && !set) {
            all.push_back(name + "=" + value);
        }
    }
    all.insert(all.end(), settings.begin(), settings.end());
    return all;
}

std::vector<char*> pointersTo(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int exitStatus(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

Outcome runCli(const std::vector<std::string>& arguments, const std::string& input,
               const Environment& environment) {
    return runCliAt(KAGIRIO_CLI, arguments, input, environment);
}

Outcome runCliAt(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& input, const Environment& environment) {
    const std::filesystem::path streams =
        std::filesystem::temp_directory_path() / ("kagirio-cli-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(streams);
    std::ofstream(streams / "in", std::ios::binary) << input;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environmentOf(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (streams / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (streams / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (streams / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0].c_str(), &actions, nullptr,
                                      pointersTo(argv).data(), pointersTo(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << program;
    Outcome outcome;
    if (spawned == 0) {
        outcome.status = exitStatus(child);
    }
    outcome.out = slurp(streams / "out");
    outcome.err = slurp(streams / "err");
    std::filesystem::remove_all(streams);
    return outcome;
}

namespace {

// Reads what the terminal shows until `until` appears (or, when empty, until the program
// closes it). False when the time runs out first.
bool readTerminal(int terminal, std::string& shown, const std::string& until) {
    for (;;) {
        if (!until.empty() && shown.find(until) != std::string::npos) {
            return true;
        }
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, kMostMilliseconds) <= 0) {
            return false;
        }
        char buffer[512];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            return until.empty();  // the program ended and closed the terminal
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

Outcome runCliOnTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                         const std::string& typed, const Environment& environment) {
    return runCliOnTerminal(arguments, std::vector<TerminalAnswer>{{prompt, typed}}, environment);
}

Outcome runCliOnTerminal(const std::vector<std::string>& arguments,
                         const std::vector<TerminalAnswer>& answers,
                         const Environment& environment) {
    std::vector<std::string> argv = {KAGIRIO_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environmentOf(environment);
    std::vector<char*> argPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(envp);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execve(argPointers[0], argPointers.data(), envPointers.data());
        ::_exit(127);
    }
    Outcome outcome;
    if (child < 0) {
        ADD_FAILURE() << "no terminal to run on";
        return outcome;
    }
    // Each prompt is looked for in what the terminal showed after the answer before.
    std::size_t seen = 0;
    for (const TerminalAnswer& answer : answers) {
        std::string after = outcome.out.substr(seen);
        EXPECT_TRUE(readTerminal(terminal, after, answer.prompt)) << outcome.out + after;
        outcome.out.resize(seen);
        outcome.out += after;
        seen = outcome.out.size();
        EXPECT_EQ(::write(terminal, answer.typed.data(), answer.typed.size()),
                  static_cast<ssize_t>(answer.typed.size()));
    }
    EXPECT_TRUE(readTerminal(terminal, outcome.out, {})) << outcome.out;
    ::close(terminal);
    outcome.status = exitStatus(child);
    return outcome;
}

}  // namespace kagirio::cli::testing
