#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "store/EntryHistory.h"

namespace kagirio::store::history {

// The block a sealed data.dat of version 2 holds after its entry text and one NUL byte (all
// integers little-endian):
//   u32 N, the number of entries of the text
//   N x { 16 bytes identity, i64 created, i64 changed, u64 changeMark }
//   u32 M
//   M x { 16 bytes identity, i64 deleted }
// The block is exactly that long. A tool that only wants the entries takes the text up to its
// first NUL and never looks further.
struct Block {
    std::vector<EntryHistory> histories;  // one per entry, in store order
    std::vector<Deletion> deletions;
};

std::size_t sizeOf(std::size_t entries, std::size_t deletions);
// Writes sizeOf(histories.size(), deletions.size()) bytes at out.
void write(char* out, std::span<const EntryHistory> histories, std::span<const Deletion> deletions);
// nullopt when the bytes are not exactly one block.
std::optional<Block> read(std::string_view block);
// The length of the block at the front of bytes, from its counts (a version-3 plaintext has
// the hidden fields after it); nullopt when the bytes are too short for the block they begin.
std::optional<std::size_t> lengthAtFront(std::string_view bytes);

// The text and the block of a plaintext of version 2 or 3: the block starts after the first
// NUL.
// nullopt when there is no NUL.
struct Parts {
    std::string_view text;
    std::string_view block;
};
std::optional<Parts> split(std::string_view plaintext);

// The histories of the entries of a file written before entries had any: identities derived
// from the file's bytes as read, so that two machines upgrading copies of one file agree, and
// entry i made and changed at millisecond i, so the order of the list stays the order of
// change.
std::vector<EntryHistory> derived(std::string_view file, std::size_t count);

}  // namespace kagirio::store::history
