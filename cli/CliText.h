#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/Arguments.h"
#include "exchange/Messages.h"
#include "store/FolderCheck.h"

namespace kagirio::cli {

using exchange::Language;

// The companion's own texts, in Japanese or in English.
// The usage of every command, or of one, with what it does and its options.
std::string usage(Language language, std::optional<Arguments::Command> command = std::nullopt);
// "kagirio-cli VERSION".
std::string versionLine();
// The one line that says what was wrong with a command line.
std::string misuseLine(const Misuse& misuse, Language language);
std::string passwordPrompt(Language language);
std::string passwordNotRead(Language language);
std::string passwordLineTooLong(std::size_t mostBytes, Language language);
std::string wrongPassword(Language language);
// Why the data folder cannot serve (a problem other than None).
std::string folderRefused(store::FolderProblem problem, const std::string& folder,
                          Language language);
std::string folderInUse(const std::string& folder, Language language);
std::string firstStartPending(Language language);
std::string outputFailed(Language language);
// After the list of what an import would leave out, when --allow-loss was not given.
std::string lossRefused(Language language);

}  // namespace kagirio::cli
