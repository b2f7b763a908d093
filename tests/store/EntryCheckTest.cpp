#include "store/EntryCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace kagirio::store {
namespace {

using namespace std::string_literals;

struct CheckCase {
    std::string name;
    Entry entry;
    std::optional<EntryField> field;
    FieldFault fault = FieldFault::TooLong;
};

TEST(EntryCheckTest, FindsTheFirstFieldTheStoreCannotHold) {
    const std::string title4095(kMaxTitleBytes, 't');
    const std::string field4096(kMaxFieldBytes, 'f');
    const CheckCase cases[] = {
        {"ordinary entry", {"title", "*", "*", "pw"}, std::nullopt},
        {"longest title and fields", {title4095, field4096, field4096, field4096}, std::nullopt},
        {"title one byte too long", {title4095 + "t", "*", "*", "pw"}, EntryField::Title},
        {"URL one byte too long", {"t", field4096 + "f", "*", "pw"}, EntryField::Url},
        {"login one byte too long", {"t", "*", field4096 + "f", "pw"}, EntryField::Login},
        {"password one byte too long", {"t", "*", "*", field4096 + "f"}, EntryField::Password},
        {"LF in the title", {"a\nb", "*", "*", "pw"}, EntryField::Title, FieldFault::LineBreak},
        {"CR in the URL", {"t", "a\rb", "*", "pw"}, EntryField::Url, FieldFault::LineBreak},
        {"NUL in the login", {"t", "*", "a\0b"s, "pw"}, EntryField::Login, FieldFault::Nul},
        {"NUL after LF", {"t", "*", "a\n\0"s, "pw"}, EntryField::Login, FieldFault::LineBreak},
        {"CR LF in the password",
         {"t", "*", "*", "p\r\n"},
         EntryField::Password,
         FieldFault::LineBreak},
        {"title reported before password",
         {"a\nb", "*", "*", field4096 + "f"},
         EntryField::Title,
         FieldFault::LineBreak},
        {"URL reported before login", {"t", field4096 + "f", "a\nb", "pw"}, EntryField::Url},
    };
    for (const CheckCase& c : cases) {
        const auto fault = findEntryFault(c.entry);
        ASSERT_EQ(fault.has_value(), c.field.has_value()) << c.name;
        if (fault) {
            EXPECT_EQ(fault->field, *c.field) << c.name;
            EXPECT_EQ(fault->fault, c.fault) << c.name;
        }
    }
}

// What the user typed goes in as stored and comes out as typed: the marker stands only for an
// empty URL or login, and a title or password of "*" is text like any other.
TEST(EntryCheckTest, AnEmptyUrlOrLoginIsStoredAsTheMarkerAndReadsAsNothing) {
    struct FieldCase {
        const char* name;
        Entry typed;
        Entry stored;
    };
    const FieldCase cases[] = {
        {"URL and login left empty", {"t", "", "", "pw"}, {"t", "*", "*", "pw"}},
        {"only the login empty", {"t", "u", "", "pw"}, {"t", "u", "*", "pw"}},
        {"only the URL empty", {"t", "", "me", "pw"}, {"t", "*", "me", "pw"}},
        {"a star typed stays one", {"*", "*", "*", "*"}, {"*", "*", "*", "*"}},
        {"a space is no empty field", {"t", " ", " ", "pw"}, {"t", " ", " ", "pw"}},
    };
    for (const FieldCase& c : cases) {
        Entry entry = c.typed;
        markUnfilled(entry);
        EXPECT_EQ(std::tie(entry.title, entry.url, entry.login, entry.password),
                  std::tie(c.stored.title, c.stored.url, c.stored.login, c.stored.password))
            << c.name;
    }

    struct TextCase {
        std::string stored;
        EntryField field;
        std::string text;
    };
    const TextCase texts[] = {
        {"*", EntryField::Url, ""},
        {"*", EntryField::Login, ""},
        {"*", EntryField::Title, "*"},
        {"*", EntryField::Password, "*"},
        {"**", EntryField::Url, "**"},
        {"https://a.example/", EntryField::Url, "https://a.example/"},
        {"", EntryField::Login, ""},
        {" *", EntryField::Login, " *"},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(fieldText(c.stored, c.field), c.text)
            << c.stored << " in field " << static_cast<int>(c.field);
    }
}

}  // namespace
}  // namespace kagirio::store
