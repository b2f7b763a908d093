#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Arguments.h"
#include "exchange/Messages.h"
#include "store/FolderCheck.h"
#include "store/Merge.h"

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

// merge: theirs did not open with the password that opened ours; the prompt for its own, and
// the line when that is wrong too.
std::string theirsSealedApart(const std::string& theirs, Language language);
std::string passwordPromptFor(const std::string& file, Language language);
std::string wrongPasswordFor(const std::string& file, Language language);
// merge: a file that no password opens, a text that is no book, or neither file sealed.
std::string notABook(const std::string& file, Language language);
std::string neitherSealed(Language language);
// merge: what came in, and the titles two or more entries now share, one line each (the title
// in CP932, as the store keeps it).
std::string mergeSummary(const store::MergeReport& report, Language language);
std::string sharedTitlesSummary(Language language);
std::string sharedTitleLine(std::string_view title, Language language);

// secret-service on: what was written, and who provides the store now when another program
// does; on and off: another program's activation file (program: what its Exec line runs,
// empty when it names none), a path the file cannot carry, a launcher that is not there.
std::string serviceTurnedOn(const std::string& folder, const std::string& file, Language language);
std::string serviceOwnedNow(const std::string& program, Language language);
std::string serviceAnotherProgramsFile(const std::string& file, const std::string& program,
                                       Language language);
std::string serviceLeftToAnotherProgram(const std::string& file, const std::string& program,
                                        Language language);
std::string servicePathRefused(const std::string& path, Language language);
std::string launcherMissing(const std::string& launcher, Language language);
// secret-service off: removed (folder: the one the file named, empty when unknown), or off.
std::string serviceTurnedOff(const std::string& folder, Language language);
std::string serviceWasOff(Language language);
// secret-service status: one line for the file, and one for the bus when it can be asked.
std::string serviceStatusOn(const std::string& folder, const std::string& file, Language language);
std::string serviceStatusOff(Language language);
std::string serviceStatusOthers(const std::string& file, const std::string& program,
                                Language language);
std::string serviceStatusChangedByHand(const std::string& file, Language language);
std::string serviceBusOwner(const std::string& program, unsigned pid, Language language);
std::string serviceBusFree(Language language);

}  // namespace kagirio::cli
