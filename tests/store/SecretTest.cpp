#include "store/Secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Entry.h"

namespace kagirio::store {
namespace {

// A password short enough to live inside the string object itself: moving it into a secret
// copies its bytes, and the string it came in must not keep them.
TEST(SecretTest, TakingAShortStringWipesTheStringItCameIn) {
    std::string typed = "hunter2pass";
    const char* const inside = typed.data();
    ASSERT_TRUE(inside >= reinterpret_cast<const char*>(&typed) &&
                inside < reinterpret_cast<const char*>(&typed + 1));
    const Secret secret(std::move(typed));
    EXPECT_EQ(secret.view(), "hunter2pass");
    EXPECT_EQ(std::string_view(inside, 11), std::string_view("\0\0\0\0\0\0\0\0\0\0\0", 11));
}

bool allZero(const std::string& bytes) {
    const std::string_view whole(bytes.data(), bytes.capacity());
    return std::ranges::all_of(whole, [](char c) { return c == '\0'; });
}

// A move of an entry, by construction or by assignment, hands a long password's buffer over
// rather than copying it, and leaves no byte of a short one behind in the source.
TEST(SecretTest, AnEntryMovesWithoutCopyingItsPassword) {
    const std::string longPassword(64, 'p');
    const std::string shortPassword = "pw";
    for (const std::string& password : {longPassword, shortPassword}) {
        for (const bool byAssignment : {false, true}) {
            Entry source{"title", "https://example.jp/", "login", password};
            const char* const buffer = source.password.data();
            Entry assigned{"old", "*", "*", "old password"};
            std::optional<Entry> constructed;
            if (byAssignment) {
                assigned = std::move(source);
            } else {
                constructed.emplace(std::move(source));
            }
            const Entry& target = byAssignment ? assigned : *constructed;
            SCOPED_TRACE(password.size());
            SCOPED_TRACE(byAssignment);
            EXPECT_EQ(target.password, password);
            EXPECT_EQ(target.url, "https://example.jp/");
            if (password == longPassword) {
                EXPECT_EQ(target.password.data(), buffer);
            }
            for (const std::string* field :
                 {&source.title, &source.url, &source.login, &source.password}) {
                EXPECT_TRUE(field->empty());
                EXPECT_TRUE(allZero(*field));
            }
        }
    }
}

// A list of entries that grows moves them into its new block: their passwords stay where
// they were, not copied into the new block with the old one's left to wipe.
TEST(SecretTest, AListOfEntriesGrowsWithoutCopyingPasswords) {
    std::vector<Entry> entries;
    entries.push_back(Entry{"a", "*", "*", std::string(40, 'a')});
    const char* const buffer = entries.front().password.data();
    entries.reserve(entries.capacity() * 8);
    EXPECT_EQ(entries.front().password.data(), buffer);
    EXPECT_EQ(entries.front().password, std::string(40, 'a'));
}

// A string handed to a wiping one is wiped as a secret's is.
TEST(SecretTest, AWipingStringTakesAShortStringAndWipesIt) {
    std::string typed = "short";
    WipingString taken(std::move(typed));
    EXPECT_EQ(taken, "short");
    EXPECT_TRUE(allZero(typed));
    std::string again = "other";
    taken = std::move(again);
    EXPECT_EQ(taken, "other");
    EXPECT_TRUE(allZero(again));
}

}  // namespace
}  // namespace kagirio::store
