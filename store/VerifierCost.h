#pragma once

#include <optional>
#include <string_view>

#include "store/KdfParams.h"

namespace kagirio::store {

// The cost a password verifier asks for, read before anything is derived from it. The verifier
// is the string libsodium writes: "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>", salt
// and hash in unpadded Base64. nullopt when the text is not exactly of that form (another
// version, several lanes, a salt or hash of an unusual size, anything more or less).
std::optional<KdfParams> verifierCost(std::string_view verifier);

}  // namespace kagirio::store
