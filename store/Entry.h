#pragma once

#include <cstdint>

#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::store {

// Stored in place of a URL or login the user left empty.
inline const Line kUnfilledMarker = "*";

// The longest title the title list can take, and the longest field a line may hold.
inline constexpr std::size_t kMaxTitleBytes = 4095;
inline constexpr std::size_t kMaxFieldBytes = 4096;

// Names one entry of the book for as long as the book holds it, whatever its title: two
// entries of one title have two. A handle is never given again in the run, so one kept past
// a removal, a lock or a reload names no entry rather than another one.
struct EntryId {
    std::uint64_t value;
    friend bool operator==(EntryId, EntryId) = default;
};

// One entry: four lines in the store, in this order. What it held of the account (its URL,
// login and password) is overwritten when it goes: a short line lies inside the entry itself,
// and so inside the block of any list of entries, which is given back as it is.
struct Entry {
    Line title;
    Line url;
    Line login;
    Line password;

    ~Entry() {
        wipe(url);
        wipe(login);
        wipe(password);
    }
};

}  // namespace kagirio::store
