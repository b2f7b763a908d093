#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/Fault.h"
#include "exchange/SourceText.h"
#include "store/Entry.h"

namespace kagirio::exchange {

// The four fields of a row or entry being read, as text of the file (empty when the file has
// no such field), and the path of the groups it stood in below the file's top group, with "/"
// between them ("仕事/銀行"; empty for none).
struct RowFields {
    std::string_view title;
    std::string_view url;
    std::string_view login;
    std::string_view password;
    std::string_view group;
};

// What a file holds that the store has no place for.
enum class Lost {
    Notes,
    Totp,          // a one-time password's secret
    CustomFields,  // strings of an entry other than the four and the above
    Attachments,
    History,  // old versions of an entry
    Tags,
    Groups,  // entries stand in one list, their groups gone
    Column,  // a CSV column that is not read
};

// How many of the entries taken had something of one kind that is not.
struct Loss {
    Lost what = Lost::Notes;
    std::string column;  // Column: its name in the header
    std::size_t entries = 0;
};

// Fills *entry with a row as the store will hold it, or gives the first reason it cannot: no
// title or password, a character without a CP932 form (with the look-alike to use), a line
// break, a field too long; *entry is then to be dropped. UTF-8 text is converted strictly;
// CP932 text is kept byte for byte. An empty URL or login becomes the unfilled "*".
std::optional<Fault> toEntry(const RowFields& fields, SourceText::Form form, std::size_t row,
                             Counted counted, store::Entry* entry);

}  // namespace kagirio::exchange
