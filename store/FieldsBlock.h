#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "store/HiddenFields.h"

namespace kagirio::store::fieldblock {

// The block a sealed data.dat of version 3 holds after its history block (all integers
// little-endian, u32):
//   per entry, in store order: count, then count x { nameLength, name, valueLength, value }
// The block is exactly that long, and each entry's names are sorted and each there once.
std::size_t sizeOf(std::span<const HiddenFields> fields);
// Writes sizeOf(fields) bytes at out.
void write(char* out, std::span<const HiddenFields> fields);
// The fields of `entries` entries; nullopt when the bytes are not exactly such a block.
std::optional<std::vector<HiddenFields>> read(std::string_view block, std::size_t entries);

}  // namespace kagirio::store::fieldblock
