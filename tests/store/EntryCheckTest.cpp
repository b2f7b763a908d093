#include "store/EntryCheck.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kagirio::store
