// kagirio-cli: export, import and generate beside the program, on the same data folder.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CliText.h"
#include "cli/Companion.h"
#include "exchange/Messages.h"
#include "process/ProcessGuard.h"

int main(int argc, char* argv[]) {
    kagirio::process::keepSecretsOutOfCoreDumps();
    const kagirio::exchange::Language language = kagirio::exchange::languageFromEnvironment();
    const std::vector<std::string> words(argv + 1, argv + argc);
    const auto parsed = kagirio::cli::parseArguments(words);
    if (const auto* misuse = std::get_if<kagirio::cli::Misuse>(&parsed)) {
        std::cerr << kagirio::cli::misuseLine(*misuse, language) << '\n'
                  << kagirio::cli::usage(language, misuse->command);
        return kagirio::cli::kMisused;
    }
    return kagirio::cli::Companion(language, std::cout, std::cerr)
        .run(std::get<kagirio::cli::Arguments>(parsed));
}
