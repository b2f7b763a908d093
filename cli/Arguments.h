#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "exchange/CsvWriter.h"
#include "exchange/Export.h"
#include "exchange/SourceText.h"
#include "store/PasswordGenerator.h"

namespace kagirio::cli {

// What the command line asks for.
struct Arguments {
    enum class Command { Export, Import, Generate, Merge, SecretService, Help, Version };
    // secret-service: what it is asked to do.
    enum class ServiceAction { On, Off, Status };

    Command command = Command::Help;
    // help: the command it is asked for, or none for the whole usage.
    std::optional<Command> helpFor;
    std::string file;                   // export and import: as given, relative to where it ran
    std::optional<std::string> folder;  // --folder; the launcher's data folder otherwise
    // merge: BASE, OURS and THEIRS, as given
    std::vector<std::string> mergeFiles;
    exchange::ExportFormat format = exchange::ExportFormat::Csv;
    exchange::CsvEncoding encoding = exchange::CsvEncoding::Utf8;
    // import: the file's encoding as --encoding names it; told by its bytes otherwise, and
    // never Shift_JIS unless named.
    exchange::SourceEncoding sourceEncoding = exchange::SourceEncoding::Detect;
    bool force = false;             // export: over an existing file
    bool skipBad = false;           // import: the good rows when some are refused
    bool allowLoss = false;         // import: also when the store keeps less than the file holds
    store::GeneratorRecipe recipe;  // generate: the length and the kinds of characters
    ServiceAction serviceAction = ServiceAction::Status;
};

// What was wrong with a command line, said in one line before the usage.
struct Misuse {
    enum class Kind {
        NoCommand,
        UnknownCommand,  // word: the command
        UnknownOption,   // word: the option
        NoValue,         // word: the option
        TakesNoValue,    // word: the option
        BadValue,        // word: the option, value: what it was given
        NotForCommand,   // word: the option, value: the command
        XmlIsUtf8,
        FileNeeded,  // value: the command
        ExtraWord,   // word: the word
        MergeFilesNeeded,
        ServiceActionNeeded,  // word: what was given instead of on, off or status (or nothing)
    };
    Kind kind;
    std::string word;
    std::string value;
    std::optional<Arguments::Command> command;  // the command the line named, for its usage
};

// The arguments after the program's name, or what makes them no command: an unknown command
// or option, an option without its value or for another command, a missing or extra file name.
std::variant<Arguments, Misuse> parseArguments(const std::vector<std::string>& words);

// The name a command is typed as.
const char* commandName(Arguments::Command command);

}  // namespace kagirio::cli
