#include "store/LoginTrial.h"

#include <utility>

#include "store/PasswordFile.h"

namespace kagirio::store {

LoginTrial::LoginTrial(Secret typed, Record record,
                       std::shared_ptr<const EntryFile::Content> entryFile,
                       std::optional<KeyRecipe> recipe)
    : typed_(std::move(typed)),
      record_(std::move(record)),
      entryFile_(std::move(entryFile)),
      recipe_(std::move(recipe)) {
    recordTakesTyped_ = !record_.isVerifier && record_.check(typed_.view());
    // A sealed entry file can still prove a password the record does not take.
    refusedAtOnce_ =
        !record_.isVerifier && !recordTakesTyped_ && !(recipe_ && EntryFile::isSealed(*entryFile_));
}

LoginVerdict LoginTrial::run() const {
    LoginVerdict verdict;
    verdict.entryFile = entryFile_;
    if (refusedAtOnce_) {
        return verdict;
    }
    if (recipe_) {
        verdict.key = EntryKey::derive(typed_.view(), *recipe_);
        verdict.entryText = EntryFile::open(*entryFile_, *verdict.key);
    }
    const bool opened = verdict.entryText.has_value();
    if (record_.isVerifier) {
        verdict.right = opened || record_.check(typed_.view());
        if (opened) {  // the verifier was not asked
            verdict.unconfirmedPassword.emplace(std::string(typed_.view()));
        }
    } else {
        verdict.right = recordTakesTyped_ || opened;
    }
    if (recordReplaced(verdict)) {
        verdict.newRecord = PasswordFile::makeRecord(typed_.view(), *record_.replacementCost);
    }
    return verdict;
}

// An older plain password leaves the disk; a record that does not take the password the entry
// file proved follows it. An empty record that takes the empty password stays as it is.
bool LoginTrial::recordReplaced(const LoginVerdict& verdict) const {
    return verdict.right && record_.replacementCost && !(recordTakesTyped_ && typed_.empty());
}

}  // namespace kagirio::store
