#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "store/Fault.h"
#include "store/PasswordFileCheck.h"

namespace kagirio::store {

class Book;

// After a login that "data.dat" proved while "task.dat" holds a verifier: whether the verifier
// knows the password, and task.dat written again for it when it does not. Asking the verifier
// is a derivation, which the user does not wait for: check() holds copies and touches no file,
// so it may run on a worker, unawaited; finish() then writes, on the book's thread. Whoever
// logged in runs it, or drops it (the password's copy goes with the last one). Copies share the
// one check.
class PasswordFileFollowUp {
  public:
    PasswordFileFollowUp() = default;  // nothing to check

    bool needed() const { return check_ != nullptr; }
    // The slow part. A record that cannot be read is made again as well. Throws StoreError
    // when no new record can be made (no memory for the derivation).
    PasswordFileCheck::Answer check() const;
    // task.dat gets the record made for the password, unless the verifier knew it or task.dat
    // changed meanwhile (a change of master password came first: that one stands). Throws when
    // it cannot be written, with a line saying task.dat does not know the password.
    void finish(PasswordFileCheck::Answer answer) const;

  private:
    friend class Book;
    PasswordFileFollowUp(Book& book, std::shared_ptr<const PasswordFileCheck> check);

    Book* book_ = nullptr;
    std::shared_ptr<const PasswordFileCheck> check_;
};

// How loading the entries a login proved went, to be told once the window that shows them is
// up.
struct EntriesLoading {
    // data.dat missing or unreadable, or a seal the key does not open: the book is open without
    // entries and refuses saves. The failure as the loading threw it, to be thrown again where
    // it is told.
    std::exception_ptr failure;
    // Loaded, with this to tell first: an older plain data.dat whose sealed form could not be
    // written (saving is refused for this login).
    std::optional<Report> report;
};

// What a login comes to (Book::unlock).
struct LoginOutcome {
    // False: the password is wrong, and nothing changed.
    bool opened = false;
    EntriesLoading loading;
    // Run after the login, when it is needed; nothing waits for it.
    PasswordFileFollowUp followUp;
};

}  // namespace kagirio::store
