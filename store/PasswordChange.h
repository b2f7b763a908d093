#pragma once

#include <optional>

#include "store/EntryKey.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::store {

// What a change of master password found out and made.
struct PasswordChangeVerdict {
    bool currentRight = false;
    std::optional<EntryKey> newKey;    // with a fresh salt; none when the current one was wrong
    Line newRecord;                    // for "task.dat"; empty: no master password
    unsigned long long unlocking = 0;  // the book's unlocking it was made in
};

// A change of master password put to work. The typed current password is right when it
// derives, with the salt and cost of the key in use, that very key (compared in constant
// time): only the password "data.dat" is sealed under does, and that is the one that holds.
// Then the new key (with a fresh salt) and the new record are made. It holds copies of all it
// needs and touches no file, so run() may go to a worker.
class PasswordChange {
  public:
    PasswordChange(Secret current, Secret chosen, EntryKey keyInUse, KdfParams cost,
                   unsigned long long unlocking);
    PasswordChange(const PasswordChange&) = delete;
    PasswordChange& operator=(const PasswordChange&) = delete;

    // Throws StoreError when a key or record cannot be made (no memory for the derivation).
    PasswordChangeVerdict run() const;

  private:
    Secret current_;
    Secret chosen_;
    EntryKey keyInUse_;
    KdfParams cost_;
    unsigned long long unlocking_;
};

}  // namespace kagirio::store
