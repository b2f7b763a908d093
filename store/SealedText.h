#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/EntryKey.h"
#include "store/Secret.h"

namespace kagirio::store {

// The sealed form of "data.dat" (all integers little-endian):
//   0   8  mark 00 4B 47 52 53 45 41 4C (NUL, "KGRSEAL")
//   8   4  format version: 1; 2 when the text is followed by one NUL byte and the entries'
//          history (see HistoryBlock.h); 3 when the entries' hidden fields follow that
//          history (see FieldsBlock.h)
//  12   4  Argon2id passes
//  16   4  Argon2id memory in KiB
//  20  16  salt
//  36  24  nonce
//  60   -  XChaCha20-Poly1305-IETF ciphertext with its tag; additional data = bytes 0..59
namespace sealed {

inline constexpr std::size_t kHeaderSize = 60;
inline constexpr std::size_t kTagSize = 16;
// The sealed empty text: no shorter sealed file can open.
inline constexpr std::size_t kSmallestFile = kHeaderSize + kTagSize;

// The version files are written in while no entry has a hidden field, the one they are
// written in when some entry has one, and the first one, which held the entry text alone. A
// book that never had a hidden field keeps the file an earlier release reads.
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kFieldsVersion = 3;
inline constexpr std::uint32_t kTextOnlyVersion = 1;

struct Header {
    std::uint32_t version = 0;
    KdfParams params;
    Salt salt{};
};

// A plain text file never begins with NUL, so the mark tells the two forms apart.
bool hasMark(std::string_view file);
// The header of a sealed file; nullopt when it is cut short, of another version, or asks for
// a cost outside KdfParams::withinBounds().
std::optional<Header> readHeader(std::string_view file);

// Seals the text under the key with a fresh random nonce, in a file of that version.
std::string seal(std::string_view text, const EntryKey& key, std::uint32_t version = kVersion);
// The same for a text of textSize bytes that writeText puts straight into the sealed file's
// buffer, where it is encrypted in place: the text is built once and no plain copy of it is
// left anywhere.
std::string sealInPlace(std::size_t textSize, const std::function<void(char*)>& writeText,
                        const EntryKey& key, std::uint32_t version = kVersion);
// The text of a sealed file; nullopt when the header is unusable, was made with another salt
// or cost than the key, or the file does not authenticate under the key.
std::optional<Secret> open(std::string_view file, const EntryKey& key);

}  // namespace sealed
}  // namespace kagirio::store
