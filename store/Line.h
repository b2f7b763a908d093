#pragma once

#include <string>
#include <vector>

namespace kagirio::store {

// One line of stored text: bytes in code page 932 (Shift-JIS), without a line break.
// Lines are compared byte for byte; nothing is folded or normalised.
using Line = std::string;
using Lines = std::vector<Line>;

}  // namespace kagirio::store
