#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "exchange/Fault.h"
#include "exchange/SourceText.h"
#include "store/Entry.h"

namespace kagirio::exchange {

// The four fields of a row or entry being read, as text of the file (empty when the file has
// no such field).
struct RowFields {
    std::string_view title;
    std::string_view url;
    std::string_view login;
    std::string_view password;
};

// Fills *entry with a row as the store will hold it, or gives the first reason it cannot: no
// title or password, a character without a CP932 form (with the look-alike to use), a line
// break, a field too long; *entry is then to be dropped. UTF-8 text is converted strictly;
// CP932 text is kept byte for byte. An empty URL or login becomes the unfilled "*".
std::optional<Fault> toEntry(const RowFields& fields, SourceText::Form form, std::size_t row,
                             Counted counted, store::Entry* entry);

}  // namespace kagirio::exchange
