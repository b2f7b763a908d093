#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "store/EntryCheck.h"

namespace kagirio::exchange {

// Why a row, an entry or a whole file cannot go in or out. The caller turns it into text
// (Messages.h), in the language it speaks.
enum class Problem {
    // A row of a file being read, or an entry of one.
    FieldCount,  // not as many fields as the header has columns
    NoTitle,
    NoPassword,
    LineBreak,  // a field holds CR or LF: the store keeps each field as one line
    Nul,        // a field holds NUL, which no line of the store can carry
    TooLong,    // a field is longer than the store takes
    NotCp932,   // a character of a field has no CP932 form (see character and lookalike)
    // A whole file being read.
    CannotRead,       // text: the file's name
    NotRegularFile,   // a pipe, a device, a socket or a folder; text: the file's name
    TooLarge,         // more than kMaxImportBytes; text: the file's name
    NotText,          // neither UTF-8 or UTF-16 with a BOM, nor UTF-8, nor CP932
    NotUtf8,          // said to be UTF-8 (a BOM, a declaration) but not; offset and row: where
    NotSaidCp932,     // not UTF-8, and CP932 only when the user says so; offset and row: where
    NoHeader,         // a CSV file without even a header row
    MissingColumn,    // the header lacks the column of field
    DuplicateColumn,  // two columns of the header stand for field; text: their names
    BrokenQuotes,     // a CSV row whose quotes do not pair up
    BrokenXml,        // row: the XML line where reading stopped
    NotKeePassXml,    // XML, but not a KeePass 2 file
    ProtectedValue,   // an entry's value is encrypted, as inside a database file
    // Writing.
    FileExists,      // text: the file's name
    NotAFile,        // a pipe, a device, a socket or a folder; text: the name
    DataFolderFile,  // one of the data folder's own files, or in backups/; text: the name
    NotUnicode,      // a stored entry has bytes that are not CP932 text; text: its title
    NotXmlText,      // a stored entry holds a control character XML cannot carry; text: its title
};

// What the row number counts: CSV rows as a spreadsheet shows them (the header is row 1), or
// entries from 1 in the order of an XML file or of the store.
enum class Counted { Row, Entry };

// One character a row holds that the store cannot keep.
struct Unstorable {
    store::EntryField field = store::EntryField::Title;
    char32_t character = 0;
    char32_t lookalike = 0;  // the character to use instead; 0 when there is none
};

struct Fault {
    Problem problem = Problem::NotText;
    std::size_t row = 0;  // the row, entry or XML line concerned; 0 for none
    Counted counted = Counted::Row;
    store::EntryField field = store::EntryField::Title;
    char32_t character = 0;  // NotCp932: the first character without a CP932 form
    char32_t lookalike = 0;  // NotCp932: the character to use instead; 0 when there is none
    std::string text;        // UTF-8; see the problems above
    // NotCp932: the row's other characters the store cannot keep, after the first, in order.
    std::vector<Unstorable> others;
    // A row's title as it reads (UTF-8), to name the row by; empty when it has none.
    std::string title;
    std::size_t offset = 0;  // NotUtf8, NotSaidCp932: the first byte that is not UTF-8, from 0
};

// A problem of the whole file; text as the problem says.
inline Fault fileFault(Problem problem, std::string text = {}) {
    Fault fault;
    fault.problem = problem;
    fault.text = std::move(text);
    return fault;
}

// A problem of one row or entry.
inline Fault rowFault(Problem problem, std::size_t row, Counted counted = Counted::Row,
                      store::EntryField field = store::EntryField::Title) {
    Fault fault;
    fault.problem = problem;
    fault.row = row;
    fault.counted = counted;
    fault.field = field;
    return fault;
}

}  // namespace kagirio::exchange
