#include "store/IntegerText.h"

#include <algorithm>
#include <cstdint>

namespace kagirio::store {

namespace {

constexpr std::int64_t kPatternCount = std::int64_t{1} << 32;
constexpr std::size_t kMaxHexDigits = 8;

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// Consumes a hexadecimal prefix ("$", "x", "X" or "0x"; not "0X"), if the text starts with one.
bool skipHexPrefix(std::string_view& text) {
    if (text.starts_with("0x")) {
        text.remove_prefix(2);
        return true;
    }
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        text.remove_prefix(1);
        return true;
    }
    return false;
}

// 1 to 8 hexadecimal digits as a 32-bit pattern.
std::optional<std::uint32_t> readHex(std::string_view digits) {
    if (digits.empty() || digits.size() > kMaxHexDigits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = hexValue(c);
        if (!digit) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(*digit);
    }
    return value;
}

// Decimal digits, stopping as soon as the value leaves what a signed 32-bit number can hold.
std::optional<std::int64_t> readDecimal(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > kPatternCount) {
            return std::nullopt;
        }
    }
    return value;
}

}  // namespace

std::optional<std::int32_t> parseInteger(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (skipHexPrefix(text)) {
        const auto pattern = readHex(text);
        if (!pattern) {
            return std::nullopt;
        }
        // The sign applies to the pattern, modulo 2^32.
        const std::uint32_t value = negative ? 0u - *pattern : *pattern;
        return static_cast<std::int32_t>(value);
    }
    const auto magnitude = readDecimal(text);
    if (!magnitude) {
        return std::nullopt;
    }
    const std::int64_t value = negative ? -*magnitude : *magnitude;
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace kagirio::store
