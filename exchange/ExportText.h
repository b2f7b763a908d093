#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "exchange/Fault.h"
#include "store/Entry.h"
#include "store/EntryCheck.h"

namespace kagirio::exchange {

// Throws ExchangeError (NotUnicode) when a field of the entry (number from 1) holds bytes that
// are not CP932 text: written as UTF-8 they would change.
void requireText(const store::Entry& entry, std::size_t number);

// The text of an export put together in CP932 (the entries' bytes and ASCII) decoded to UTF-8
// at once onto the end of *out; the CP932 text is wiped. Throws as requireText does, for the
// first entry in order, when an entry's bytes do not decode.
void decodeExport(std::string& cp932, std::span<const store::Entry> entries, std::string* out);

// A fault of a stored entry (number from 1), naming it by its title as the list shows it.
Fault titledFault(Problem problem, const store::Entry& entry, std::size_t number);

}  // namespace kagirio::exchange
