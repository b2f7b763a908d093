#pragma once

#include <cstdint>

namespace kagirio::store {

// Argon2id cost: used for the entry key and for the password verifier.
struct KdfParams {
    std::uint32_t passes = 0;     // opslimit
    std::uint32_t memoryKiB = 0;  // memlimit / 1024

    // What the program uses: 3 passes over 128 MiB.
    static KdfParams production();
    // libsodium's minimum; for tests, which go through the same code.
    static KdfParams cheapest();
    // The highest cost within bounds: the most a file can make a login spend.
    static KdfParams costliest();

    // What a file may ask for before we derive anything: 1 to 4 passes over 8 KiB to 256 MiB.
    // A damaged or hostile file must not make a login allocate gigabytes or run for minutes.
    bool withinBounds() const;
    // The memory limit as libsodium takes it.
    unsigned long long memoryBytes() const {
        return static_cast<unsigned long long>(memoryKiB) * 1024;
    }

    friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

}  // namespace kagirio::store
