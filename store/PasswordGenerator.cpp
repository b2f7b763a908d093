#include "store/PasswordGenerator.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string>

#include "store/Sodium.h"

namespace kagirio::store {

namespace {

constexpr std::array<std::string_view, 4> kKinds{kGeneratedUppers, kGeneratedLowers,
                                                 kGeneratedDigits, kGeneratedSymbols};

constexpr std::size_t kAlphabetSize = kGeneratedUppers.size() + kGeneratedLowers.size() +
                                      kGeneratedDigits.size() + kGeneratedSymbols.size();

constexpr std::array<char, kAlphabetSize> alphabet() {
    std::array<char, kAlphabetSize> all{};
    std::size_t next = 0;
    for (const std::string_view kind : kKinds) {
        for (const char c : kind) {
            all[next++] = c;
        }
    }
    return all;
}

constexpr std::array<char, kAlphabetSize> kAlphabet = alphabet();

bool hasEveryKind(const std::string& password) {
    return std::all_of(kKinds.begin(), kKinds.end(), [&](std::string_view kind) {
        return password.find_first_of(kind) != std::string::npos;
    });
}

}  // namespace

Secret generatePassword() {
    ensureSodium();
    std::string password(kGeneratedPasswordLength, '\0');
    do {
        for (char& c : password) {
            c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
        }
    } while (!hasEveryKind(password));
    return Secret(std::move(password));
}

}  // namespace kagirio::store
