#pragma once

#include <atomic>
#include <cstddef>

#include "store/Argon2Calls.h"

namespace kagirio::store::testing {

// Counts the Argon2id runs the store makes while it lives, on any thread; the real calls do
// the work. One at a time.
class DerivationCount {
  public:
    DerivationCount() : saved_(argon2Calls()) {
        real() = saved_;
        counted() = 0;
        argon2Calls() = {
            .deriveKey =
                [](unsigned char* key, unsigned long long keySize, const char* password,
                   unsigned long long passwordSize, const unsigned char* salt,
                   unsigned long long passes, std::size_t memoryBytes, int algorithm) {
                    ++counted();
                    return real().deriveKey(key, keySize, password, passwordSize, salt, passes,
                                            memoryBytes, algorithm);
                },
            .makeVerifier =
                [](char* verifier, const char* password, unsigned long long passwordSize,
                   unsigned long long passes, std::size_t memoryBytes, int algorithm) {
                    ++counted();
                    return real().makeVerifier(verifier, password, passwordSize, passes,
                                               memoryBytes, algorithm);
                },
            .verify =
                [](const char* verifier, const char* password, unsigned long long passwordSize) {
                    ++counted();
                    return real().verify(verifier, password, passwordSize);
                },
        };
    }
    ~DerivationCount() { argon2Calls() = saved_; }
    DerivationCount(const DerivationCount&) = delete;
    DerivationCount& operator=(const DerivationCount&) = delete;

    // The derivations run since the count began.
    int runs() const { return counted(); }

  private:
    static std::atomic<int>& counted() {
        static std::atomic<int> runs{0};
        return runs;
    }
    static Argon2Calls& real() {
        static Argon2Calls calls{};
        return calls;
    }

    Argon2Calls saved_;
};

}  // namespace kagirio::store::testing
