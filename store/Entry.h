#pragma once

#include <cstdint>
#include <type_traits>

#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::store {

// Stored in place of a URL or login the user left empty. Code outside the store puts it in
// and reads it through markUnfilled and fieldText (store/EntryCheck.h), never by itself.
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

// One entry: four lines in the store, in this order. What it held of the account is
// overwritten when it goes: a short line lies inside the entry itself, and so inside the block
// of any list of entries, which is given back as it is. A move hands the lines' buffers over,
// so a list of entries grows without copying a password. The title is wiped alike, which
// keeps the four lines of one type.
struct Entry {
    WipingString title;
    WipingString url;
    WipingString login;
    WipingString password;
};

static_assert(std::is_nothrow_move_constructible_v<Entry>);
static_assert(std::is_nothrow_move_assignable_v<Entry>);

}  // namespace kagirio::store
