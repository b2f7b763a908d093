#pragma once

#include <cstdio>
#include <optional>

namespace kagirio::startup {

// The program's command line, answered before anything needs a display or the data folder:
// "--help" and "--version" print to `out` and give 0; any other argument gives one line on
// `err` and 2. nullopt when there are no arguments and the program is to run.
// (C streams: the program has no other use for iostreams, whose start-up costs memory.)
std::optional<int> answerCommandLine(int argc, const char* const argv[], std::FILE* out,
                                     std::FILE* err);

}  // namespace kagirio::startup
