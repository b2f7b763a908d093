#pragma once

#include <cstddef>
#include <string_view>

#include "store/Secret.h"

namespace kagirio::store {

inline constexpr std::size_t kGeneratedPasswordLength = 20;

// What a generated password is drawn from: letters, digits and symbols that read the same in
// every font. Left out are the look-alikes l, I, O, 0, 1 and |, and \ and ~, which show as
// yen and overline signs in Japanese fonts once stored in CP932.
inline constexpr std::string_view kGeneratedUppers = "ABCDEFGHJKLMNPQRSTUVWXYZ";
inline constexpr std::string_view kGeneratedLowers = "abcdefghijkmnopqrstuvwxyz";
inline constexpr std::string_view kGeneratedDigits = "23456789";
inline constexpr std::string_view kGeneratedSymbols = "!#$%&*+-=?@^_";

// A new password of kGeneratedPasswordLength characters with at least one of each of the four
// kinds above. Every character is drawn uniformly from all of them; a password that lacks a
// kind is thrown away whole and drawn again, which keeps every allowed password equally
// likely. Throws StoreError when no random source is available.
Secret generatePassword();

}  // namespace kagirio::store
