#include "store/Book.h"

#include <utility>

#include "store/FileSystem.h"

namespace kagirio::store {

Book::Book(KdfParams params) : params_(params), entryFile_(params) {
    files::removeLeftovers(lock_, {EntryFile::kFileName, PasswordFile::kFileName});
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
    if (verdict.newRecord) {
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

void Book::loadEntries() {
    const std::shared_ptr<const EntryFile::Content> file = std::move(unlockedFile_);
    std::optional<Secret> text = std::move(unlockedText_);
    unlockedText_.reset();
    if (!file) {
        entries_.clear();  // not unlocked: nothing to show
        return;
    }
    entryFile_.load(*file, std::move(text), entries_);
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
    change([&entry](EntryStore& entries) { entries.appendEntry(entry); });
}

void Book::replace(const Line& oldTitle, const Entry& entry) {
    change([&](EntryStore& entries) { entries.replaceEntry(oldTitle, entry); });
}

void Book::remove(const Line& title) {
    change([&title](EntryStore& entries) {
        if (const std::optional<std::size_t> base = entries.findByTitle(title)) {
            entries.removeEntry(*base);
        }
    });
}

void Book::removeAll() {
    change([](EntryStore& entries) { entries.clear(); });
}

void Book::change(const std::function<void(EntryStore&)>& apply) {
    apply(entries_);
    entryFile_.save(entries_);
}

}  // namespace kagirio::store
