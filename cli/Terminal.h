#pragma once

#include <optional>
#include <string>

#include "store/Secret.h"

namespace kagirio::cli {

// The one place of the companion that speaks to the terminal itself.
//
// The master password: from the terminal without echo, after the prompt on standard error,
// when standard input is a terminal; otherwise the first line of standard input, for scripts.
// The line's end (LF or CR LF) is not part of it. nullopt when nothing could be read.
std::optional<store::Secret> readMasterPassword(const std::string& prompt);

}  // namespace kagirio::cli
