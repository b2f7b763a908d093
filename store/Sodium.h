#pragma once

namespace kagirio::store {

// Makes libsodium ready before its first use; safe to call any number of times. Throws
// std::runtime_error when the library cannot start (no random source), since nothing in the
// stored data is safe without it.
void ensureSodium();

}  // namespace kagirio::store
