#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "store/PasswordGenerator.h"

namespace kagirio::store {
namespace {

// Written out apart from the generator's own tables: A-Z, a-z, 0-9 and the symbols, less the
// look-alikes l I O 0 1 | (and \ and ~, which were never in).
std::string allowedCharacters() {
    std::string allowed;
    for (char c = 'A'; c <= 'Z'; ++c) {
        allowed += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        allowed += c;
    }
    for (char c = '0'; c <= '9'; ++c) {
        allowed += c;
    }
    allowed += "!#$%&*+-=?@^_";
    std::erase_if(allowed, [](char c) {
        return std::string_view("lIO01").find(c) != std::string_view::npos;
    });
    return allowed;
}

bool hasOneOf(std::string_view password, bool (*kind)(int)) {
    for (const char c : password) {
        if (kind(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return false;
}

// Each password is checked on its own; all of them together must use every allowed
// character. With 70 characters and 60,000 draws a fair generator leaves one out with a
// chance below 10^-300, while one that never draws a character always fails.
TEST(PasswordGeneratorTest, DrawsTwentyAllowedCharactersOfEveryKindAndUsesThemAll) {
    const std::string allowed = allowedCharacters();
    ASSERT_EQ(allowed.size(), 70u);
    std::map<char, int> seen;
    for (int draw = 0; draw < 3000; ++draw) {
        const Secret password = generatePassword();
        const std::string_view text = password.view();
        ASSERT_EQ(text.size(), 20u);
        for (const char c : text) {
            ASSERT_NE(allowed.find(c), std::string::npos) << "'" << c << "' in " << text;
            ++seen[c];
        }
        EXPECT_TRUE(hasOneOf(text, [](int c) { return std::isupper(c) != 0; })) << text;
        EXPECT_TRUE(hasOneOf(text, [](int c) { return std::islower(c) != 0; })) << text;
        EXPECT_TRUE(hasOneOf(text, [](int c) { return std::isdigit(c) != 0; })) << text;
        EXPECT_TRUE(hasOneOf(text, [](int c) { return std::ispunct(c) != 0; })) << text;
    }
    EXPECT_EQ(seen.size(), allowed.size());
}

}  // namespace
}  // namespace kagirio::store
