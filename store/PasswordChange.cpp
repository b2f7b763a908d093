#include "store/PasswordChange.h"

#include <utility>

#include "store/PasswordFile.h"

namespace kagirio::store {

PasswordChange::PasswordChange(Secret current, Secret chosen, EntryKey keyInUse, KdfParams cost,
                               unsigned long long unlocking)
    : current_(std::move(current)),
      chosen_(std::move(chosen)),
      keyInUse_(std::move(keyInUse)),
      cost_(cost),
      unlocking_(unlocking) {}

PasswordChangeVerdict PasswordChange::run() const {
    PasswordChangeVerdict verdict;
    verdict.unlocking = unlocking_;
    const EntryKey typed = EntryKey::derive(current_.view(), keyInUse_.salt(), keyInUse_.params());
    verdict.currentRight = typed.sameAs(keyInUse_);
    if (!verdict.currentRight) {
        return verdict;
    }
    verdict.newKey = EntryKey::derive(chosen_.view(), EntryKey::freshSalt(), cost_);
    verdict.newRecord = PasswordFile::makeRecord(chosen_.view(), cost_);
    return verdict;
}

}  // namespace kagirio::store
