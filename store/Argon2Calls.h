#pragma once

#include <cstddef>

namespace kagirio::store {

// libsodium's Argon2id calls, as a table, so a test can see how many derivations a step takes
// (on whichever thread it runs them). Production code never changes it.
struct Argon2Calls {
    // crypto_pwhash: the entry key.
    int (*deriveKey)(unsigned char* key, unsigned long long keySize, const char* password,
                     unsigned long long passwordSize, const unsigned char* salt,
                     unsigned long long passes, std::size_t memoryBytes, int algorithm);
    // crypto_pwhash_str_alg: a verifier for task.dat.
    int (*makeVerifier)(char* verifier, const char* password, unsigned long long passwordSize,
                        unsigned long long passes, std::size_t memoryBytes, int algorithm);
    // crypto_pwhash_str_verify: a typed password against a verifier.
    int (*verify)(const char* verifier, const char* password, unsigned long long passwordSize);
};

Argon2Calls& argon2Calls();  // the table in use

}  // namespace kagirio::store
