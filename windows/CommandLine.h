#pragma once

#include <optional>
#include <ostream>

namespace kagirio::windows {

// The program's command line, answered before anything needs a display or the data folder:
// "--help" and "--version" print to `out` and give 0; any other argument gives one line on
// `err` and 2. nullopt when there are no arguments and the program is to run.
std::optional<int> answerCommandLine(int argc, const char* const argv[], std::ostream& out,
                                     std::ostream& err);

}  // namespace kagirio::windows
