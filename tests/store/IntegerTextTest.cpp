#include "store/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kagirio::store {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> value;
};

TEST(ParseIntegerTest, ReadsTheSettingsFileIntegerForms) {
    const IntegerCase cases[] = {
        // decimal
        {"0", 0},
        {"00", 0},
        {"3000", 3000},
        {"000000000000000000042", 42},
        {"+7", 7},
        {"-7", -7},
        {" -0", 0},
        {"   42", 42},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"4294967295", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        // hexadecimal: a 32-bit pattern
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", kMax},
        {"$80000000", kMin},
        {"$00000001", 1},
        {"xff", 255},
        {"Xff", 255},
        {"0x1F", 31},
        {"0x0", 0},
        {"+$10", 16},
        {"-$1", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", kMin},
        {" $a", 10},
        {"$123456789", std::nullopt},
        {"0X10", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$g", std::nullopt},
        {"$-1", std::nullopt},
        // what is refused
        {"", std::nullopt},
        {" ", std::nullopt},
        {"\t42", std::nullopt},
        {"42 ", std::nullopt},
        {"4 2", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"+", std::nullopt},
        {"1e3", std::nullopt},
        {"3.0", std::nullopt},
        {"12a", std::nullopt},
        {"\x82\x50\x82\x4F", std::nullopt},  // full-width "１０"
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(parseInteger(c.text), c.value) << "'" << c.text << "'";
    }
}

}  // namespace
}  // namespace kagirio::store
