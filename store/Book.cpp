#include "store/Book.h"

#include <utility>

#include "store/FileSystem.h"
#include "store/StoreError.h"

namespace kagirio::store {

Book::Book(KdfParams params) : params_(params), entryFile_(params) {
    if (lock_.state() == FolderLock::State::Unavailable) {
        // Another copy may be writing here unseen, or nothing can be written at all: read,
        // but never write.
        entryFile_.refuseSavesFolderNotLocked();
        passwordFile_.refuseWrites(messages::savesStoppedFolderNotLocked());
    }
    files::removeLeftovers(lock_, {EntryFile::kFileName, PasswordFile::kFileName});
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
    passwordFile_.storeRecord(std::move(record));
}

LoginTrial Book::trial(Secret typed) const {
    auto file = std::make_shared<const EntryFile::Content>(EntryFile::read());
    LoginTrial::Record record{passwordFile_.passwordCheck(), passwordFile_.holdsVerifier(), {}};
    if (passwordFile_.holdsPlainPassword()) {
        record.replacementCost = params_;  // the plain password is to leave the disk
    }
    std::optional<KeyRecipe> recipe = entryFile_.keyRecipe(*file);
    return LoginTrial(std::move(typed), std::move(record), std::move(file), recipe);
}

bool Book::unlock(LoginVerdict verdict) {
    if (!verdict.right) {
        return false;
    }
    // The plain password leaves the disk, unless nothing may be written here this run.
    if (verdict.newRecord && !passwordFile_.writesRefused()) {
        passwordFile_.storeRecord(std::move(*verdict.newRecord));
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

void Book::lock() {
    entries_.clear();
    entryFile_.setKey(std::nullopt);
    unlockedFile_.reset();
    unlockedText_.reset();
}

void Book::readSettings() {
    settings_.load();
}

std::optional<Entry> Book::entry(const Line& title) const {
    const std::optional<std::size_t> base = entries_.findByTitle(title);
    if (!base) {
        return std::nullopt;
    }
    return entries_.entryAt(*base);
}

void Book::add(const Entry& entry) {
    change([&entry](EntryStore& entries) { entries.appendEntry(entry); }, messages::addNotSaved());
}

void Book::replace(const Line& oldTitle, const Entry& entry) {
    change([&](EntryStore& entries) { entries.replaceEntry(oldTitle, entry); },
           messages::changeNotSaved());
}

void Book::remove(const Line& title) {
    change(
        [&title](EntryStore& entries) {
            if (const std::optional<std::size_t> base = entries.findByTitle(title)) {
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
    std::optional<std::string> loaded = loadEntries();
    if (report != nullptr) {
        *report = std::move(loaded);
    }
    return true;
}

std::vector<Entry> Book::entries() const {
    std::vector<Entry> all;
    all.reserve(entries_.entryCount());
    for (std::size_t i = 0; i < entries_.entryCount(); ++i) {
        all.push_back(entries_.entryAt(i * 4));
    }
    return all;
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
    } catch (const StoreError& failure) {
        throw StoreError(std::string(failure.what()) + "\n" + notSaved);
    }
    entries_ = std::move(changed);
}

}  // namespace kagirio::store
