#include "store/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace kagirio::store {

void ensureSodium() {
    // sodium_init is idempotent; the static only spares the repeated call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

}  // namespace kagirio::store
