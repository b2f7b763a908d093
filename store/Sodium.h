#pragma once

#include <string_view>

namespace kagirio::store {

// Makes libsodium ready before its first use; safe to call any number of times. Throws
// StoreError when the library cannot start (no random source), since nothing in the stored
// data is safe without it.
void ensureSodium();

// The bytes of a view as libsodium takes them: an empty view may carry no pointer at all, and
// libsodium wants one even for zero bytes.
inline const char* nonNullBytes(std::string_view bytes) {
    return bytes.empty() ? "" : bytes.data();
}

}  // namespace kagirio::store
