#include "store/PasswordCheck.h"

#include <sodium.h>

#include <utility>

#include "store/Argon2Calls.h"
#include "store/Secret.h"
#include "store/Sodium.h"
#include "store/StoreError.h"
#include "store/VerifierCost.h"

namespace kagirio::store {

PasswordCheck::PasswordCheck(Line record) : record_(std::move(record)) {}

PasswordCheck::~PasswordCheck() {
    wipe(record_);  // an older file's record is the password itself
}

bool PasswordCheck::operator()(std::string_view typed) const {
    if (record_.empty()) {
        return typed.empty();
    }
    if (record_.starts_with(kVerifierMark)) {
        // The cost is read and bounded before anything is derived: a damaged or hostile record
        // is reported as such, never taken for a wrong password nor run at any cost it asks.
        const auto cost = verifierCost(record_);
        if (!cost || !cost->withinBounds()) {
            throw StoreError(Problem::PasswordRecordUnreadable);
        }
        ensureSodium();
        return argon2Calls().verify(record_.c_str(), nonNullBytes(typed), typed.size()) == 0;
    }
    return record_.size() == typed.size() &&
           sodium_memcmp(record_.data(), nonNullBytes(typed), typed.size()) == 0;
}

}  // namespace kagirio::store
