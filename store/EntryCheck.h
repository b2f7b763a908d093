#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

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

// A URL or login left empty is stored as the unfilled marker, since the file keeps no empty
// line inside an entry. Outside the store these two are the only way in and out of it.

// Puts the marker in place of an empty URL or login: what is stored for the fields as typed.
void markUnfilled(Entry& entry);

// What a stored field says as text: nothing for the marker of a URL or login, the line itself
// otherwise (a title or password of "*" is what the user typed).
std::string_view fieldText(std::string_view stored, EntryField field);

}  // namespace kagirio::store
