#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Fault.h"
#include "store/Entry.h"
#include "store/Line.h"

namespace kagirio::exchange {

struct ImportOptions {
    // Takes the good rows when some are refused; otherwise one refused row keeps them all out.
    bool skipBad = false;
};

struct ImportResult {
    // In file order, ready to append; empty when a row was refused and skipBad is off.
    std::vector<store::Entry> entries;
    // How many of those entries have a title the book already has, or an entry before them.
    std::size_t sameTitles = 0;
    // Every refused row, in file order, with its number and reason.
    std::vector<Fault> refused;
};

// Reads entries from the bytes of a CSV or KeePass 2 XML file, told apart by the content, not
// the name: XML starts with "<". Its encoding is told by its bytes (see SourceText). A CSV
// file's header row decides its columns (see CsvColumns). presentTitles are the titles the
// book has now, for the count of same titles. Throws ExchangeError when the file as a whole
// cannot be read (not text, no header or a column missing, broken quotes or XML).
ImportResult importEntries(std::string_view bytes, const store::Lines& presentTitles,
                           const ImportOptions& options);

// The most bytes a file to import may have: far beyond any keeper's export, and a bound on the
// memory a pipe or a device without end (/dev/zero) may take.
inline constexpr std::size_t kMaxImportBytes = 64 * 1024 * 1024;

// The same for a file by its path; throws ExchangeError (CannotRead) when it cannot be read,
// (TooLarge) when it holds more than kMaxImportBytes, which is read no further.
ImportResult importFile(const std::string& path, const store::Lines& presentTitles,
                        const ImportOptions& options);

}  // namespace kagirio::exchange
