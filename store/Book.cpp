#include "store/Book.h"

#include <utility>

#include "store/Backups.h"
#include "store/FileError.h"
#include "store/FileSystem.h"
#include "store/StoreError.h"

namespace kagirio::store {

Book::Book(std::filesystem::path folder, KdfParams params, FolderLock::Holder holder)
    : folder_(std::filesystem::absolute(std::move(folder))),
      params_(params),
      lock_(folder_, holder),
      passwordFile_(folder_),
      entryFile_(folder_, params),
      settings_(folder_) {
    if (lock_.state() == FolderLock::State::Unavailable) {
        // Another copy may be writing here unseen, or nothing can be written at all: read,
        // but never write.
        entryFile_.refuseSavesFolderNotLocked();
        passwordFile_.refuseWrites(messages::savesStoppedFolderNotLocked());
    }
    files::removeLeftovers(lock_, folder_.string(),
                           {EntryFile::kFileName, PasswordFile::kFileName});
    files::removeLeftovers(lock_, (folder_ / Backups::kFolderName).string(), Backups::isBackupName);
}

std::string Book::folderNotice() const {
    if (lock_.state() != FolderLock::State::Unavailable) {
        return {};
    }
    return messages::folderReadOnlyForThisRun(lock_.reason());
}

void Book::readPasswordFile() {
    passwordFile_.load();
}

std::function<Line()> Book::setUpWork(Secret password) const {
    auto chosen = std::make_shared<const Secret>(std::move(password));
    return [chosen, cost = params_] { return PasswordFile::makeRecord(chosen->view(), cost); };
}

void Book::storeSetUp(Line record) {
    storeRecord(std::move(record));
}

void Book::storeRecord(Line record) {
    try {
        passwordFile_.storeRecord(std::move(record));
    } catch (const NotDurableError& failure) {
        tellNotDurable(failure.what());  // in place: what follows may rely on it
    }
}

LoginTrial Book::trial(Secret typed) const {
    auto file = std::make_shared<const EntryFile::Content>(entryFile_.read());
    LoginTrial::Record record{passwordFile_.passwordCheck(), passwordFile_.holdsVerifier(), {}};
    if (!record.isVerifier && passwordFile_.loaded() && !passwordFile_.writesRefused()) {
        // A plain password is to leave the disk; an empty record must follow a password that
        // data.dat proves. A task.dat that could not be read, or in a folder we may not write,
        // is never written: no verifier is made for it.
        record.replacementCost = params_;
    }
    std::optional<KeyRecipe> recipe = entryFile_.keyRecipe(*file);
    return LoginTrial(std::move(typed), std::move(record), std::move(file), recipe);
}

bool Book::unlock(LoginVerdict verdict) {
    if (!verdict.right) {
        return false;
    }
    ++unlocking_;
    // task.dat follows the accepted password, unless it could not be read (what it holds is
    // unknown) or nothing may be written here this run.
    const bool recordWritable = passwordFile_.loaded() && !passwordFile_.writesRefused();
    passwordFileCheck_.reset();
    if (verdict.unconfirmedPassword && recordWritable) {
        passwordFileCheck_ = std::make_shared<const PasswordFileCheck>(
            std::move(*verdict.unconfirmedPassword), passwordFile_.record(), params_);
    }
    if (verdict.newRecord && recordWritable) {
        storeRecord(std::move(*verdict.newRecord));
    }
    entryFile_.setKey(std::move(verdict.key));
    if (!passwordFile_.loaded()) {
        entryFile_.refuseSavesPasswordFileUnread();
    }
    unlockedFile_ = std::move(verdict.entryFile);
    unlockedText_ = std::move(verdict.entryText);
    return true;
}

std::optional<std::string> Book::loadEntries() {
    const std::shared_ptr<const EntryFile::Content> file = std::move(unlockedFile_);
    std::optional<Secret> text = std::move(unlockedText_);
    unlockedText_.reset();
    if (!file) {
        entries_.clear();  // not unlocked: nothing to show
        return std::nullopt;
    }
    return entryFile_.load(*file, std::move(text), entries_);
}

std::function<PasswordFileCheck::Answer()> Book::passwordFileCheckWork() {
    std::shared_ptr<const PasswordFileCheck> check = std::move(passwordFileCheck_);
    passwordFileCheck_.reset();
    if (!check) {
        return {};
    }
    return [check] { return check->run(); };
}

void Book::finishPasswordFileCheck(PasswordFileCheck::Answer answer) {
    // A change of master password may have written task.dat meanwhile: that one stands.
    if (!answer.newRecord || passwordFile_.record() != answer.checkedRecord ||
        passwordFile_.writesRefused()) {
        return;
    }
    try {
        storeRecord(std::move(*answer.newRecord));
    } catch (const StoreError& failure) {
        throw StoreError(std::string(failure.what()) + "\n" + messages::passwordFileNotMatched());
    }
}

void Book::lock() {
    ++unlocking_;
    passwordFileCheck_.reset();
    entries_.clear();
    entryFile_.setKey(std::nullopt);
    unlockedFile_.reset();
    unlockedText_.reset();
}

void Book::readSettings() {
    settings_.load();
}

std::vector<EntryId> Book::entryIds() const {
    std::vector<EntryId> ids;
    ids.reserve(entries_.entryCount());
    for (const std::size_t base : entries_.bases()) {
        ids.push_back(entries_.idAt(base));
    }
    return ids;
}

std::optional<Entry> Book::entry(EntryId id) const {
    const std::optional<std::size_t> base = entries_.findById(id);
    if (!base) {
        return std::nullopt;
    }
    return entries_.entryAt(*base);
}

void Book::add(const Entry& entry) {
    change([&entry](EntryStore& entries) { entries.appendEntry(entry); }, messages::addNotSaved());
}

void Book::replace(EntryId id, const Entry& entry) {
    change([&](EntryStore& entries) { entries.replaceEntry(id, entry); },
           messages::changeNotSaved());
}

void Book::remove(EntryId id) {
    change(
        [id](EntryStore& entries) {
            if (const std::optional<std::size_t> base = entries.findById(id)) {
                entries.removeEntry(*base);
            }
        },
        messages::deleteNotSaved());
}

void Book::removeAll() {
    change([](EntryStore& entries) { entries.clear(); }, messages::deleteAllNotSaved());
}

bool Book::logInHere(Secret typed, std::optional<std::string>* report) {
    const LoginTrial attempt = trial(std::move(typed));
    if (attempt.refusedAtOnce() || !unlock(attempt.run())) {
        return false;
    }
    // No data.dat yet (nothing added since the first start) is an empty book here, which the
    // first save creates; the windows say so at a login, a command has nothing to say.
    const bool noEntryFile = unlockedFile_->outcome == files::ReadOutcome::Missing;
    std::optional<std::string> loaded;
    try {
        loaded = loadEntries();
    } catch (const StoreError&) {
        if (!noEntryFile) {
            throw;
        }
    }
    // task.dat follows the password that opened data.dat here too, on this thread; a task.dat
    // that cannot be written does not stop the work the login was for.
    try {
        if (const std::function<PasswordFileCheck::Answer()> check = passwordFileCheckWork()) {
            finishPasswordFileCheck(check());
        }
    } catch (const StoreError& failure) {
        if (!loaded) {
            loaded = failure.what();
        }
    }
    if (report != nullptr) {
        *report = std::move(loaded);
    }
    return true;
}

void Book::ensurePasswordCanChange() const {
    try {
        entryFile_.ensureSavable();
    } catch (const StoreError& failure) {
        throw StoreError(std::string(failure.what()) + "\n" + messages::passwordNotChanged());
    }
}

std::function<PasswordChangeVerdict()> Book::passwordChangeWork(Secret current,
                                                                Secret chosen) const {
    ensurePasswordCanChange();
    auto change = std::make_shared<const PasswordChange>(
        std::move(current), std::move(chosen), entryFile_.key()->copy(), params_, unlocking_);
    return [change] { return change->run(); };
}

bool Book::changePassword(PasswordChangeVerdict verdict) {
    if (!verdict.currentRight) {
        return false;
    }
    // Locked (and perhaps opened again) meanwhile: the entries the change was for are gone.
    if (verdict.unlocking != unlocking_ || !entryFile_.hasKey()) {
        throw StoreError(messages::passwordNotChanged());
    }
    // Lines of what went to disk but may not last a power cut.
    std::string notDurable;
    try {
        entryFile_.saveUnder(entries_, std::move(*verdict.newKey));
    } catch (const NotDurableError& failure) {
        notDurable = failure.what();  // data.dat is sealed under the new password: go on
    } catch (const StoreError& failure) {
        throw StoreError(std::string(failure.what()) + "\n" + messages::passwordNotChanged());
    }
    try {
        passwordFile_.storeRecord(std::move(verdict.newRecord));
    } catch (const NotDurableError& failure) {
        notDurable += (notDurable.empty() ? "" : "\n") + std::string(failure.what());
    } catch (const StoreError& failure) {
        throw StoreError((notDurable.empty() ? "" : notDurable + "\n") + failure.what() + "\n" +
                         messages::passwordFileNotFollowed());
    }
    if (!notDurable.empty()) {
        tellNotDurable(notDurable + "\n" + messages::passwordChangedNotDurable());
    }
    return true;
}

std::vector<Entry> Book::entries() const {
    std::vector<Entry> all;
    all.reserve(entries_.entryCount());
    for (const std::size_t base : entries_.bases()) {
        all.push_back(entries_.entryAt(base));
    }
    return all;
}

void Book::visitFindFields(
    const std::function<void(const Line& title, const Line& url, const Line& login)>& visit) const {
    for (const std::size_t base : entries_.bases()) {
        visit(entries_.title(base), entries_.url(base), entries_.login(base));
    }
}

void Book::add(std::span<const Entry> entries) {
    change(
        [entries](EntryStore& store) {
            for (const Entry& entry : entries) {
                store.appendEntry(entry);
            }
        },
        messages::importNotSaved());
}

void Book::change(const std::function<void(EntryStore&)>& apply, const std::string& notSaved) {
    EntryStore changed = entries_.clone();
    apply(changed);
    try {
        entryFile_.save(changed);
    } catch (const NotDurableError& failure) {
        entries_ = std::move(changed);  // what data.dat holds now
        tellNotDurable(std::string(failure.what()) + "\n" + messages::savedNotDurable());
        return;
    } catch (const StoreError& failure) {
        throw StoreError(std::string(failure.what()) + "\n" + notSaved);
    }
    entries_ = std::move(changed);
}

void Book::tellNotDurable(const std::string& report) const {
    if (notDurableReport_) {
        notDurableReport_(report);
    }
}

}  // namespace kagirio::store
