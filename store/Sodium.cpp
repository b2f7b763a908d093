#include "store/Sodium.h"

#include <sodium.h>

#include "store/StoreError.h"

namespace kagirio::store {

void ensureSodium() {
    // sodium_init is idempotent; the static only spares the repeated call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw StoreError(Problem::CryptoUnavailable);
    }
}

}  // namespace kagirio::store
