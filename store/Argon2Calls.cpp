#include "store/Argon2Calls.h"

#include <sodium.h>

namespace kagirio::store {

Argon2Calls& argon2Calls() {
    static Argon2Calls calls{
        .deriveKey = crypto_pwhash,
        .makeVerifier = crypto_pwhash_str_alg,
        .verify = crypto_pwhash_str_verify,
    };
    return calls;
}

}  // namespace kagirio::store
