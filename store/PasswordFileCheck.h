#pragma once

#include <optional>

#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/Secret.h"

namespace kagirio::store {

// After a login that "data.dat" proved: does the verifier in "task.dat" know that password?
// Not after a change of master password cut short between its two writes, nor once a data.dat
// from the backups, sealed under an older password, was copied back: data.dat's password is
// the one that holds, and the record is made again for it. Asking a verifier is a derivation,
// so the check runs after the login, off the window's thread: it holds copies of all it needs
// and touches no file.
class PasswordFileCheck {
  public:
    struct Answer {
        Line checkedRecord;             // the record the password was checked against
        std::optional<Line> newRecord;  // the record for the password; none when it was known
    };

    PasswordFileCheck(Secret password, Line record, KdfParams cost);
    PasswordFileCheck(const PasswordFileCheck&) = delete;
    PasswordFileCheck& operator=(const PasswordFileCheck&) = delete;

    // A record that cannot be read is made again as well. Throws StoreError when no new
    // record can be made (no memory for the derivation).
    Answer run() const;

  private:
    Secret password_;
    Line record_;
    KdfParams cost_;
};

}  // namespace kagirio::store
