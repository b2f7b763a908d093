#pragma once

#include <cstddef>
#include <string>

#include "store/Secret.h"

namespace kagirio::cli {

// The one place of the companion that speaks to the terminal itself.
//
// The master password: from the terminal without echo, after the prompt on standard error,
// when standard input is a terminal; otherwise the first line of standard input, for scripts.
// The line's end (LF or CR LF) is not part of it. A line is at most kMaxPasswordLineBytes
// long, far more than any master password (the store takes 255 bytes): a longer one, or
// endless input (/dev/zero), is refused after that many bytes.
inline constexpr std::size_t kMaxPasswordLineBytes = 4096;

struct PasswordLine {
    enum class Outcome { Read, Nothing, TooLong };
    Outcome outcome = Outcome::Nothing;
    store::Secret password;  // when Read
};
PasswordLine readMasterPassword(const std::string& prompt);

}  // namespace kagirio::cli
