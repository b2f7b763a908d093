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
    refusedAtOnce_ = !record_.isVerifier && !record_.check(typed_.view());
}

LoginVerdict LoginTrial::run() const {
    LoginVerdict verdict;
    verdict.entryFile = entryFile_;
    if (refusedAtOnce_) {
        return verdict;
    }
    if (recipe_) {
        verdict.key = EntryKey::derive(typed_.view(), *recipe_);
        ++verdict.derivations;
        verdict.entryText = EntryFile::open(*entryFile_, *verdict.key);
    }
    verdict.right = rightWithout(verdict) || (++verdict.derivations, record_.check(typed_.view()));
    if (verdict.right && record_.replacementCost) {
        verdict.newRecord = PasswordFile::makeRecord(typed_.view(), *record_.replacementCost);
        ++verdict.derivations;
    }
    return verdict;
}

// Right without asking the verifier: the record needs no derivation (it was checked when the
// trial was made), or the entry file opened under the derived key.
bool LoginTrial::rightWithout(const LoginVerdict& verdict) const {
    return !record_.isVerifier || verdict.entryText.has_value();
}

}  // namespace kagirio::store
