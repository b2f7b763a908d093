#include "store/KdfParams.h"

#include <sodium.h>

namespace kagirio::store {

namespace {

// The cost a file may ask for. The program has only ever written 3 passes over 128 MiB (and
// its tests the minimum), about 0.25 s on a current desktop. The time grows with passes times
// memory, so the most a damaged or hostile file can make a login spend per file is 4 passes
// over 256 MiB: one pass and twice the memory above our own, about 0.7 s and 256 MiB on the
// same desktop, a few seconds on a slow one, never minutes or gigabytes.
constexpr std::uint32_t kMinPasses = crypto_pwhash_OPSLIMIT_MIN;
constexpr std::uint32_t kMaxPasses = 4;
constexpr std::uint32_t kMinMemoryKiB = crypto_pwhash_MEMLIMIT_MIN / 1024;
constexpr std::uint32_t kMaxMemoryKiB = 256 * 1024;  // 256 MiB

}  // namespace

KdfParams KdfParams::production() {
    return KdfParams{3, 128 * 1024};
}

KdfParams KdfParams::cheapest() {
    return KdfParams{kMinPasses, kMinMemoryKiB};
}

KdfParams KdfParams::costliest() {
    return KdfParams{kMaxPasses, kMaxMemoryKiB};
}

bool KdfParams::withinBounds() const {
    return passes >= kMinPasses && passes <= kMaxPasses && memoryKiB >= kMinMemoryKiB &&
           memoryKiB <= kMaxMemoryKiB;
}

}  // namespace kagirio::store
