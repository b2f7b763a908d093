#include "store/EntryFile.h"

#include <utility>

#include "store/FileSystem.h"
#include "store/PlainText.h"
#include "store/SealedText.h"
#include "store/Secret.h"
#include "store/StoreError.h"

namespace kagirio::store {

EntryFile::EntryFile(KdfParams params) : params_(params) {}

std::optional<KeyRecipe> EntryFile::keyRecipe() const {
    std::string bytes;
    const auto outcome = files::readWhole(kFileName, &bytes);
    const Secret file(std::move(bytes));  // a plain file holds the passwords themselves
    if (outcome == files::ReadOutcome::Read && sealed::hasMark(file.view())) {
        // Only the header's own salt and cost can open this file. An unusable header, or a
        // file cut short of its tag, gives no recipe: loading then reports the file as
        // unreadable and no save replaces it.
        const auto header = sealed::readHeader(file.view());
        if (header && file.size() >= sealed::kSmallestFile) {
            return KeyRecipe{header->salt, header->params};
        }
        return std::nullopt;
    }
    // Neither sealed nor plain: a damaged file gets no recipe either, so nothing replaces it.
    if (outcome == files::ReadOutcome::Read && !plain::looksPlain(file.view())) {
        return std::nullopt;
    }
    return KeyRecipe{EntryKey::freshSalt(), params_};
}

void EntryFile::setKey(std::optional<EntryKey> key) {
    key_ = std::move(key);
}

bool EntryFile::opensWith(const EntryKey& key) const {
    std::string bytes;
    if (files::readWhole(kFileName, &bytes) != files::ReadOutcome::Read) {
        return false;
    }
    const Secret file(std::move(bytes));
    return sealed::hasMark(file.view()) && sealed::open(file.view(), key).has_value();
}

void EntryFile::unlock(std::string_view password) {
    const std::optional<KeyRecipe> recipe = keyRecipe();
    setKey(recipe ? std::optional<EntryKey>(EntryKey::derive(password, *recipe)) : std::nullopt);
}

void EntryFile::refuseSavesPasswordFileUnread() {
    refuse(messages::savesStoppedPasswordFileUnread());
}

void EntryFile::load(EntryStore& store) {
    store.clear();
    std::string bytes;
    switch (files::readWhole(kFileName, &bytes)) {
        case files::ReadOutcome::Missing:
            throw StoreError(messages::cannotOpen(kFileName));
        case files::ReadOutcome::Unreadable:
            refuse(messages::savesStoppedEntryFileUnread());
            throw StoreError(messages::cannotOpen(kFileName));
        case files::ReadOutcome::Read:
            break;
    }
    if (sealed::hasMark(bytes)) {
        loadSealed(bytes, store);
        return;
    }
    // Not sealed and not what an older version wrote either: a sealed file whose first bytes
    // were damaged, or a text saved in a form we do not read. Reading it as plain text and
    // sealing that would lose it all.
    const plain::Form form = plain::formOf(bytes);
    if (form != plain::Form::Plain) {
        refuse(messages::savesStoppedEntryFileUnread());
        throw StoreError(form == plain::Form::ForeignText ? messages::entryFileForeignForm()
                                                          : messages::entryFileUnreadable());
    }
    // An older plain file: take it as it is and seal it at once, so no plain copy stays on
    // disk. With saves refused there is nothing to seal it with that we trust.
    const Secret text(std::move(bytes));
    store.setText(plain::textOf(text.view()));
    if (!savesRefused()) {
        save(store);
    }
}

void EntryFile::loadSealed(std::string_view file, EntryStore& store) {
    const auto text = key_ ? sealed::open(file, *key_) : std::nullopt;
    if (!text) {
        refuse(messages::savesStoppedEntryFileUnread());
        throw StoreError(messages::entryFileUnreadable());
    }
    store.setText(text->view());
}

void EntryFile::save(const EntryStore& store) {
    if (refusal_) {
        throw StoreError(*refusal_);
    }
    // No key: the file's header could not be used, so nothing we could write may replace it.
    if (!key_) {
        throw StoreError(messages::savesStoppedEntryFileUnread());
    }
    files::writeAtomically(
        kFileName, sealed::sealInPlace(
                       store.textSize(), [&store](char* out) { store.writeText(out); }, *key_));
}

void EntryFile::refuse(const std::string& report) {
    // The first cause stands: it is the one the user saw when the run went wrong.
    if (!refusal_) {
        refusal_ = report;
    }
}

}  // namespace kagirio::store
