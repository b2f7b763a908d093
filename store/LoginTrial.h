#pragma once

#include <memory>
#include <optional>

#include "store/EntryFile.h"
#include "store/EntryKey.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/PasswordCheck.h"
#include "store/Secret.h"

namespace kagirio::store {

// What a login trial found out.
struct LoginVerdict {
    bool right = false;
    std::optional<EntryKey> key;      // none when no key can open the entry file
    std::optional<Secret> entryText;  // the entry file's text, when the key opened its seal
    std::optional<Line> newRecord;    // the record "task.dat" gets for the password
    std::shared_ptr<const EntryFile::Content> entryFile;  // the file as the trial read it
    // The password, when the entry file proved it without the verifier being asked: whether
    // "task.dat" knows it is checked after the login (PasswordFileCheck).
    std::optional<Secret> unconfirmedPassword;
};

// One typed master password put to the test. A login takes one slow derivation, the entry
// key's: a sealed entry file that opens under it proves the password, whatever "task.dat" says,
// since only the master password it was sealed under makes that key. Only when it does not (no
// sealed file yet, a damaged one, or a wrong password) is the verifier asked, a second
// derivation. An empty, plain or unread password record is checked at once, without a
// derivation; a password it does not take is refused at once unless a sealed entry file may
// still prove it. A record that needs no derivation and does not already hold the accepted
// password is replaced by a verifier of it, made in the trial.
// The trial holds copies of all it needs and touches no file, so run() may go to a worker.
class LoginTrial {
  public:
    struct Record {
        PasswordCheck check;
        bool isVerifier = false;
        // The cost of the verifier that replaces a record that needs no derivation (an older
        // plain password, or none); none for a verifier.
        std::optional<KdfParams> replacementCost;
    };

    LoginTrial(Secret typed, Record record, std::shared_ptr<const EntryFile::Content> entryFile,
               std::optional<KeyRecipe> recipe);

    // The typed text is wrong, and no derivation was needed to tell.
    bool refusedAtOnce() const { return refusedAtOnce_; }
    // The derivations. Throws StoreError when a key cannot be made or the verifier cannot be
    // read or asks for a cost out of bounds.
    LoginVerdict run() const;

  private:
    bool recordReplaced(const LoginVerdict& verdict) const;

    Secret typed_;
    Record record_;
    std::shared_ptr<const EntryFile::Content> entryFile_;
    std::optional<KeyRecipe> recipe_;
    bool recordTakesTyped_ = false;  // a record that needs no derivation takes it
    bool refusedAtOnce_ = false;
};

}  // namespace kagirio::store
