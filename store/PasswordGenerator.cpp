#include "store/PasswordGenerator.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/Sodium.h"

namespace kagirio::store {

namespace {

// The kinds the recipe draws from, in a fixed order.
std::vector<std::string_view> kindsOf(const GeneratorRecipe& recipe) {
    std::vector<std::string_view> kinds{kGeneratedUppers, kGeneratedLowers};
    if (recipe.digits) {
        kinds.push_back(kGeneratedDigits);
    }
    if (recipe.symbols) {
        kinds.push_back(kGeneratedSymbols);
    }
    return kinds;
}

bool hasEveryKind(const std::string& password, const std::vector<std::string_view>& kinds) {
    return std::all_of(kinds.begin(), kinds.end(), [&](std::string_view kind) {
        return password.find_first_of(kind) != std::string::npos;
    });
}

}  // namespace

Secret generatePassword(const GeneratorRecipe& recipe) {
    ensureSodium();
    const std::vector<std::string_view> kinds = kindsOf(recipe);
    std::string alphabet;
    for (const std::string_view kind : kinds) {
        alphabet += kind;
    }
    // Too short for one of each kind, it could never be drawn.
    std::string password(std::max(recipe.length, kinds.size()), '\0');
    do {
        for (char& c : password) {
            c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
        }
    } while (!hasEveryKind(password, kinds));
    return Secret(std::move(password));
}

}  // namespace kagirio::store
