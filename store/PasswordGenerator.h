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

// The longest password a generator makes: the longest a stored field may be.
inline constexpr std::size_t kMaxGeneratedPasswordLength = 4096;

// How long a generated password is and which kinds it draws from: letters always, digits and
// symbols unless left out. The length is at least the number of kinds drawn from.
struct GeneratorRecipe {
    std::size_t length = kGeneratedPasswordLength;
    bool digits = true;
    bool symbols = true;

    std::size_t kinds() const { return 2 + (digits ? 1 : 0) + (symbols ? 1 : 0); }
};

// A new password of the recipe's length with at least one of each of its kinds. Every
// character is drawn uniformly from all of them; a password that lacks a kind is thrown away
// whole and drawn again, which keeps every allowed password equally likely. Throws StoreError
// when no random source is available.
Secret generatePassword(const GeneratorRecipe& recipe = {});

}  // namespace kagirio::store
