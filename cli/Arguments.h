#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/CsvWriter.h"
#include "exchange/Export.h"
#include "exchange/SourceText.h"

namespace kagirio::cli {

// What the command line asks for.
struct Arguments {
    enum class Command { Export, Import, Generate, Help };

    Command command = Command::Help;
    std::string file;                   // export and import: as given, relative to where it ran
    std::optional<std::string> folder;  // --folder; the launcher's data folder otherwise
    exchange::ExportFormat format = exchange::ExportFormat::Csv;
    exchange::CsvEncoding encoding = exchange::CsvEncoding::Utf8;
    // import: the file's encoding as --encoding names it; told by its bytes otherwise, and
    // never Shift_JIS unless named.
    exchange::SourceEncoding sourceEncoding = exchange::SourceEncoding::Detect;
    bool force = false;      // export: over an existing file
    bool skipBad = false;    // import: the good rows when some are refused
    bool allowLoss = false;  // import: also when the store keeps less than the file holds
};

// The arguments after the program's name. nullopt when they make no command: an unknown
// command or option, an option without its value or for another command, a missing or extra
// file name.
std::optional<Arguments> parseArguments(const std::vector<std::string>& words);

}  // namespace kagirio::cli
