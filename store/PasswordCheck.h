#pragma once

#include <string_view>

#include "store/Line.h"

namespace kagirio::store {

// A typed password checked against the password record of "task.dat": an empty record takes
// only the empty text, a verifier ("$argon2id$...") the password it was made from, and the
// plain password of an older file exactly itself. It holds its own copy of the record and
// touches no file, so the slow verifier check may run on another thread.
class PasswordCheck {
  public:
    static inline const Line kVerifierMark = "$argon2id$";

    explicit PasswordCheck(Line record);
    PasswordCheck(const PasswordCheck& other) : PasswordCheck(other.record_) {}
    PasswordCheck& operator=(const PasswordCheck&) = delete;
    ~PasswordCheck();

    // typed: the CP932 bytes of the typed password. Throws StoreError when the record is a
    // verifier that cannot be read or asks for a cost outside KdfParams::withinBounds().
    bool operator()(std::string_view typed) const;

  private:
    Line record_;
};

}  // namespace kagirio::store
