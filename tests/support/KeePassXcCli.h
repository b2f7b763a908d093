#pragma once

// keepassxc-cli, the peer our KeePass XML and CSV files are tried against.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace kagirio::testing {

// keepassxc-cli on the PATH, or empty.
inline std::string keePassXcCli() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "keepassxc-cli";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

inline constexpr const char* kNoKeePassXc =
    "keepassxc-cli is not installed (Debian package keepassxc): the round trip through a real "
    "KeePassXC database is not tested";

// Runs a command with nothing on its standard input; its standard output, or a failure of the
// test when it does not end with status 0.
inline std::string runCommand(const std::string& command) {
    FILE* pipe = ::popen((command + " </dev/null 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
    return output;
}

}  // namespace kagirio::testing
