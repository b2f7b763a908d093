#include "store/KdfParams.h"

#include <sodium.h>

namespace kagirio::store {

namespace {

constexpr std::uint32_t kMinPasses = crypto_pwhash_OPSLIMIT_MIN;
constexpr std::uint32_t kMaxPasses = 32;
constexpr std::uint32_t kMinMemoryKiB = crypto_pwhash_MEMLIMIT_MIN / 1024;
constexpr std::uint32_t kMaxMemoryKiB = 1024 * 1024;  // 1 GiB

}  // namespace

KdfParams KdfParams::production() {
    return KdfParams{3, 128 * 1024};
}

KdfParams KdfParams::cheapest() {
    return KdfParams{kMinPasses, kMinMemoryKiB};
}

bool KdfParams::withinBounds() const {
    return passes >= kMinPasses && passes <= kMaxPasses && memoryKiB >= kMinMemoryKiB &&
           memoryKiB <= kMaxMemoryKiB;
}

}  // namespace kagirio::store
