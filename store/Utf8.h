#pragma once

#include <cstddef>
#include <string_view>

namespace kagirio::store {

// The valid UTF-8 sequence at the front of text: its character and its length in bytes. The
// length is 0 when there is none (empty text, a stray byte, a sequence cut short, overlong, a
// surrogate or past U+10FFFF).
struct Utf8Sequence {
    char32_t character = 0;
    std::size_t length = 0;
};
Utf8Sequence firstUtf8Sequence(std::string_view text);

}  // namespace kagirio::store
