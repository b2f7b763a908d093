#pragma once

#include <cstdio>
#include <filesystem>
#include <variant>

namespace kagirio::startup {

// The program's command line, answered before anything needs a display or the data folder:
// "--help" and "--version" print to `out` and give 0; "--folder DIR" names the data folder, an
// existing folder by its absolute path; without it the data folder is the current folder. Any
// other argument, and a folder that is relative, missing, no folder or unreadable, gives one
// line on `err` and 2. The answer is that exit status, or the data folder (absolute) to run on.
// (C streams: the program has no other use for iostreams, whose start-up costs memory.)
std::variant<int, std::filesystem::path> answerCommandLine(int argc, const char* const argv[],
                                                           std::FILE* out, std::FILE* err);

}  // namespace kagirio::startup
