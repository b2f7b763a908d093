#pragma once

// Runs the real kagirio-cli as a user would: arguments, the environment's locale and data
// folder variables, and what standard input holds (or a terminal).
#include <string>
#include <vector>

namespace kagirio::cli::testing {

struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out;
    std::string err;
};

// The environment a run gets: these "NAME=value" settings, and PATH and HOME as the test has
// them unless set here; no other variable.
using Environment = std::vector<std::string>;

// Standard input is a file holding `input`.
Outcome runCli(const std::vector<std::string>& arguments, const std::string& input,
               const Environment& environment = {});
// The same for a copy of kagirio-cli at another place.
Outcome runCliAt(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& input, const Environment& environment = {});

// Standard input, output and error are one terminal. `typed` is typed once `prompt` was
// shown; the outcome's out is all the terminal showed.
Outcome runCliOnTerminal(const std::vector<std::string>& arguments, const std::string& prompt,
                         const std::string& typed, const Environment& environment = {});

// The same for several prompts in turn: each answer is typed once its prompt was shown.
struct TerminalAnswer {
    std::string prompt;
    std::string typed;
};
Outcome runCliOnTerminal(const std::vector<std::string>& arguments,
                         const std::vector<TerminalAnswer>& answers,
                         const Environment& environment = {});

}  // namespace kagirio::cli::testing
