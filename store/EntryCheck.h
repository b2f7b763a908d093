#pragma once

#include <cstddef>
#include <optional>

#include "store/Entry.h"

namespace kagirio::store {

enum class EntryField { Title, Url, Login, Password };

enum class FieldFault {
    TooLong,    // title over kMaxTitleBytes, any other field over kMaxFieldBytes
    LineBreak,  // CR or LF: a field is one line of the file
    Nul,        // NUL, which the file cannot carry inside a line either
};

struct EntryFault {
    EntryField field;
    FieldFault fault;
};

// The most bytes a field may hold: the title list takes titles of at most kMaxTitleBytes.
std::size_t maxBytes(EntryField field);

// The first field (title, URL, login, password) the store cannot hold as typed.
std::optional<EntryFault> findEntryFault(const Entry& entry);

}  // namespace kagirio::store
