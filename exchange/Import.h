#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Fault.h"
#include "exchange/RowConversion.h"
#include "exchange/SourceText.h"
#include "store/Entry.h"
#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::exchange {

struct ImportOptions {
    // Takes the good rows when some are refused; otherwise one refused row keeps them all out.
    bool skipBad = false;
    // How the file's bytes are to be read (see SourceText).
    SourceEncoding encoding = SourceEncoding::Detect;
};

// An entry that came in under another title than the file gives it, since its own was taken.
struct Renamed {
    store::Line from;
    store::Line to;
};

struct ImportResult {
    // In file order, ready to append; empty when a row was refused and skipBad is off.
    std::vector<store::Entry> entries;
    // How many of those entries have a title the book already has, or an entry before them:
    // each of them is renamed.
    std::size_t sameTitles = 0;
    // Those entries, in file order, with their titles in the file and as they come in.
    std::vector<Renamed> renamed;
    // What the entries have that the store does not keep, in the order first met.
    std::vector<Loss> losses;
    // Every refused row, in file order, with its number and reason.
    std::vector<Fault> refused;
};

// Reads entries from the bytes of a CSV or KeePass 2 XML file, told apart by the content, not
// the name: XML starts with "<". Its encoding is told by its bytes or by the options (see
// SourceText). A CSV file's header row decides its columns (see CsvColumns). presentTitles
// are the titles the book has now: an entry whose title is there, or came earlier in the
// file, gets a title of its own, its groups' path before it ("仕事/Google") where the file
// has one, else a number after it ("Google (2)"). Throws ExchangeError when the file as a
// whole cannot be read (not text, not said to be CP932, no header or a column missing, broken
// quotes or XML).
ImportResult importEntries(std::string_view bytes, const store::Lines& presentTitles,
                           const ImportOptions& options);

// The most bytes a file to import may have: far beyond any keeper's export, and a bound on the
// memory a pipe or a device without end (/dev/zero) may take.
inline constexpr std::size_t kMaxImportBytes = 64 * 1024 * 1024;

// The bytes of a file to import, read once; throws ExchangeError (CannotRead) when it cannot
// be read, (TooLarge) when it holds more than kMaxImportBytes, which is read no further.
store::Secret readImportFile(const std::string& path);

// The same as importEntries for a file by its path; throws ExchangeError (CannotRead) when it
// cannot be read, (TooLarge) when it holds more than kMaxImportBytes, which is read no further.
ImportResult importFile(const std::string& path, const store::Lines& presentTitles,
                        const ImportOptions& options);

// Throws ExchangeError (NotRegularFile) when path names something other than a regular file
// (a pipe, a device, a socket, a folder), which a read could wait on for ever or never end;
// nothing is read. A name that is not there is left to the read to report.
void refuseIfNotRegularFile(const std::string& path);

}  // namespace kagirio::exchange
