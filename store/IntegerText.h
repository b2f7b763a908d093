#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kagirio::store {

// Reads a signed 32-bit integer the way the settings file has always been read: leading
// spaces (not tabs) skipped; an optional "+" or "-"; then decimal digits, or at most 8
// hexadecimal digits after "$", "x", "X" or "0x", taken as a 32-bit pattern ("$FFFFFFFF" is
// -1). Nothing may follow, not even a space. Empty text, anything else and decimal values
// outside the 32-bit range give nullopt.
std::optional<std::int32_t> parseInteger(std::string_view text);

}  // namespace kagirio::store
