#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/Line.h"

namespace kagirio::store {

// Strict conversion between code page 932 bytes and UTF-8 text.
//
// Some characters have two CP932 forms (ED 40 and FA 5C both decode to U+7E8A), so decoding
// and encoding again need not give the stored bytes back: whatever must find an entry again
// keeps the original Line, and decoded text is for the screen only.
namespace cp932 {

struct EncodeFailure {
    char32_t character = 0;  // the first character that cannot be stored as typed
    // What that character's CP932 form reads back as, the character to type instead ("〜"
    // reads back as "～"); 0 when the character has no CP932 form at all.
    char32_t lookalike = 0;
};

// UTF-8 to CP932, only when the bytes read back as exactly the typed text: a character without
// a CP932 form, or whose form decodes to another character ("¥" is stored as "\"), is a
// failure, never a "?" nor a silent swap. Returns std::nullopt and fills *failure (when
// given) on failure.
std::optional<Line> encode(std::string_view utf8, EncodeFailure* failure = nullptr);

// CP932 to UTF-8 for display. Each byte that does not decode becomes U+FFFD, so every byte
// of the input is accounted for.
std::string decode(std::string_view bytes);

// decode, onto the end of *out (a large text without a copy of it); what *out held is wiped
// where it was. Returns whether every byte decoded.
bool decodeOnto(std::string_view bytes, std::string* out);

// True when every byte decodes.
bool decodes(std::string_view bytes);

// One character as UTF-8 (for the texts that name a character, such as a look-alike).
std::string utf8Of(char32_t character);

}  // namespace cp932
}  // namespace kagirio::store
