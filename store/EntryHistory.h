#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <vector>

#include "store/Entry.h"
#include "store/HiddenFields.h"

namespace kagirio::store {

// Milliseconds since 1970-01-01 00:00 UTC, as the machine's clock said at a change.
using Millis = std::int64_t;

// Names one entry on every machine that holds the book, for as long as the entry lives: made
// from 128 random bits when the entry is added, or derived from the file when an older file
// without identities is first read (so that two machines reading copies of one older file give
// its entries the same identities). Kept inside the sealed data.dat; no user ever sees one.
struct EntryIdentity {
    std::array<std::uint8_t, 16> bytes{};
    friend auto operator<=>(const EntryIdentity&, const EntryIdentity&) = default;
};

// When an entry was made and last changed, and which change that was: two machines that change
// one entry in the same millisecond are told apart by the change's random mark, never by what
// the entry holds.
struct EntryHistory {
    EntryIdentity identity;
    Millis created = 0;
    Millis changed = 0;
    std::uint64_t changeMark = 0;
    friend bool operator==(const EntryHistory&, const EntryHistory&) = default;
};

// What a deleted entry leaves behind, so a copy that still holds the entry does not bring it
// back in a merge.
struct Deletion {
    EntryIdentity identity;
    Millis deleted = 0;
    friend bool operator==(const Deletion&, const Deletion&) = default;
};

// One entry with its history and its hidden fields, which belong to the version they came
// with.
struct KnownEntry {
    Entry entry;
    EntryHistory history;
    HiddenFields fields = {};
};

// A book's entries as a merge sees them: the living ones in store order, and the marks of the
// deleted ones.
struct BookState {
    std::vector<KnownEntry> entries;
    std::vector<Deletion> deletions;
};

}  // namespace kagirio::store
