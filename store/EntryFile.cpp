#include "store/EntryFile.h"

#include <sodium.h>

#include <utility>

#include "store/FieldsBlock.h"
#include "store/FileError.h"
#include "store/HistoryBlock.h"
#include "store/PlainText.h"
#include "store/SealedText.h"
#include "store/Sodium.h"
#include "store/StoreError.h"

namespace kagirio::store {

EntryFile::EntryFile(const std::filesystem::path& folder, KdfParams params)
    : path_((folder / kFileName).string()), params_(params), backups_(folder) {}

EntryFile::Content EntryFile::read() const {
    return readCopy(path_);
}

EntryFile::Content EntryFile::readCopy(const std::string& path) {
    std::optional<FileStamp> stamp = stampOf(path);
    std::string bytes;
    const files::ReadOutcome outcome = files::readWhole(path, &bytes);
    return Content{outcome, Secret(std::move(bytes)), stamp, std::nullopt};
}

EntryFile::Digest EntryFile::digestOf(std::string_view bytes) {
    ensureSodium();
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    return digest;
}

EntryFile::Digest EntryFile::digestOf(const Content& content) {
    return content.digest ? *content.digest : digestOf(content.bytes.view());
}

void EntryFile::remember(const Content& content) {
    known_.missing = content.outcome != files::ReadOutcome::Read;
    known_.stamp = content.stamp;
    known_.digest = known_.missing ? Digest{} : digestOf(content);
}

std::optional<EntryFile::Content> EntryFile::outsideVersion() {
    if (!mayHaveChanged(known_.stamp, stampOf(path_))) {
        return std::nullopt;
    }
    Content now = read();
    if (now.outcome == files::ReadOutcome::Read) {
        now.digest = digestOf(now.bytes.view());
    }
    if (now.outcome == files::ReadOutcome::Missing ||
        (now.outcome == files::ReadOutcome::Read && !known_.missing &&
         *now.digest == known_.digest)) {
        known_.stamp = now.stamp;  // ours still (or none): no need to read it again
        return std::nullopt;
    }
    return now;
}

std::optional<KeyRecipe> EntryFile::keyRecipe(const Content& content) const {
    const std::string_view file = content.bytes.view();
    const bool read = content.outcome == files::ReadOutcome::Read;
    if (read && sealed::hasMark(file)) {
        // Only the header's own salt and cost can open this file. An unusable header, or a
        // file cut short of its tag, gives no recipe: loading then reports the file as
        // unreadable and no save replaces it.
        const auto header = sealed::readHeader(file);
        if (header && file.size() >= sealed::kSmallestFile) {
            return KeyRecipe{header->salt, header->params};
        }
        return std::nullopt;
    }
    // Neither sealed nor plain: a damaged file gets no recipe either, so nothing replaces it.
    if (read && !plain::looksPlain(file)) {
        return std::nullopt;
    }
    return KeyRecipe{EntryKey::freshSalt(), params_};
}

bool EntryFile::isSealed(const Content& content) {
    return content.outcome == files::ReadOutcome::Read && sealed::hasMark(content.bytes.view());
}

std::optional<Secret> EntryFile::open(const Content& content, const EntryKey& key) {
    if (!isSealed(content)) {
        return std::nullopt;
    }
    return sealed::open(content.bytes.view(), key);
}

void EntryFile::setKey(std::optional<EntryKey> key) {
    key_ = std::move(key);
    refusal_.reset();
    hold_.reset();
}

void EntryFile::refuseSavesPasswordFileUnread() {
    refuse(Problem::SavesStoppedPasswordFileUnread);
}

void EntryFile::refuseSavesFolderNotLocked() {
    folderNotLocked_ = true;
}

std::optional<Report> EntryFile::load(const Content& content, std::optional<Secret> text,
                                      EntryStore& store) {
    store.clear();
    remember(content);
    switch (content.outcome) {
        case files::ReadOutcome::Missing:
            throw StoreError(fileFault(Problem::CannotOpen, kFileName));
        case files::ReadOutcome::Unreadable:
            refuse(Problem::SavesStoppedEntryFileUnread);
            throw StoreError(fileFault(Problem::CannotOpen, kFileName));
        case files::ReadOutcome::Read:
            break;
    }
    const std::string_view bytes = content.bytes.view();
    if (!sealed::hasMark(bytes)) {
        return loadPlain(bytes, store);
    }
    if (!text && key_) {
        text = sealed::open(bytes, *key_);
    }
    // A file that opens under the key but whose history is damaged is refused like one that
    // does not open: saving over it would lose what it holds.
    if (!text || !fillStore(store, text->view(), sealed::readHeader(bytes)->version, bytes)) {
        store.clear();
        refuse(Problem::SavesStoppedEntryFileUnread);
        throw StoreError(Problem::EntryFileUnreadable);
    }
    return std::nullopt;
}

bool EntryFile::fillStore(EntryStore& store, std::string_view plaintext, std::uint32_t version,
                          std::string_view file) {
    if (version == sealed::kTextOnlyVersion) {
        store.setText(plaintext);
        return store.setHistory(history::derived(file, store.entryCount()), {});
    }
    const std::optional<history::Parts> parts = history::split(plaintext);
    if (!parts) {
        return false;
    }
    // Version 2 ends with the history; version 3 has the hidden fields after it.
    std::string_view historyBlock = parts->block;
    std::string_view fieldsBlock;
    if (version == sealed::kFieldsVersion) {
        const std::optional<std::size_t> length = history::lengthAtFront(parts->block);
        if (!length) {
            return false;
        }
        historyBlock = parts->block.substr(0, *length);
        fieldsBlock = parts->block.substr(*length);
    }
    std::optional<history::Block> block = history::read(historyBlock);
    if (!block) {
        return false;
    }
    store.setText(parts->text);
    if (!store.setHistory(std::move(block->histories), std::move(block->deletions))) {
        return false;
    }
    if (version != sealed::kFieldsVersion) {
        return true;
    }
    std::optional<std::vector<HiddenFields>> fields =
        fieldblock::read(fieldsBlock, store.entryCount());
    return fields && store.setFields(std::move(*fields));
}

std::optional<Report> EntryFile::loadPlain(std::string_view bytes, EntryStore& store) {
    // Not sealed and not what an older version wrote either: a sealed file whose first bytes
    // were damaged, or a text saved in a form we do not read. Reading it as plain text and
    // sealing that would lose it all.
    const plain::Form form = plain::formOf(bytes);
    if (form != plain::Form::Plain) {
        refuse(Problem::SavesStoppedEntryFileUnread);
        throw StoreError(form == plain::Form::ForeignText ? Problem::EntryFileForeignForm
                                                          : Problem::EntryFileUnreadable);
    }
    // An older plain file: take it as it is and seal it at once, so no plain copy stays on
    // disk. With saves refused there is nothing to seal it with that we trust.
    store.setText(plain::textOf(bytes));
    store.setHistory(history::derived(bytes, store.entryCount()), {});
    if (savesRefused()) {
        return std::nullopt;
    }
    // The entries were read: a full disk or a read-only folder must not hide them. They are
    // shown, and nothing is saved over the plain file this run.
    try {
        save(store);
    } catch (const NotDurableError& failure) {
        return failure.report();  // sealed, and the report says what may not last
    } catch (const StoreError& failure) {
        refuse(Problem::SavesStoppedPlainEntryFileNotSealed);
        return withOutcome(failure.report(), Outcome::PlainEntryFileNotSealed);
    }
    return std::nullopt;
}

void EntryFile::ensureSavable() const {
    if (folderNotLocked_) {
        throw StoreError(Problem::SavesStoppedFolderNotLocked);
    }
    if (refusal_) {
        throw StoreError(*refusal_);
    }
    if (hold_) {
        throw StoreError(*hold_);
    }
    // No key: the file's header could not be used, so nothing we could write may replace it.
    if (!key_) {
        throw StoreError(Problem::SavesStoppedEntryFileUnread);
    }
}

void EntryFile::save(const EntryStore& store) {
    ensureSavable();
    write(store, *key_);
}

void EntryFile::saveUnder(const EntryStore& store, EntryKey key) {
    ensureSavable();
    try {
        write(store, key);
    } catch (const NotDurableError&) {
        key_ = std::move(key);  // the file in place is sealed under it
        throw;
    }
    key_ = std::move(key);
}

std::uint32_t EntryFile::sealedVersion(const EntryStore& store) {
    return store.hasHiddenFields() ? sealed::kFieldsVersion : sealed::kVersion;
}

std::size_t EntryFile::sealedTextSize(const EntryStore& store) {
    const std::size_t fields =
        store.hasHiddenFields() ? fieldblock::sizeOf(store.fields()) : std::size_t{0};
    return store.textSize() + 1 +
           history::sizeOf(store.histories().size(), store.deletions().size()) + fields;
}

void EntryFile::writeSealedText(const EntryStore& store, char* out) {
    // A tool that reads the text up to its first NUL gets the text it always got.
    store.writeText(out);
    out += store.textSize();
    *out++ = '\0';
    history::write(out, store.histories(), store.deletions());
    if (store.hasHiddenFields()) {
        out += history::sizeOf(store.histories().size(), store.deletions().size());
        fieldblock::write(out, store.fields());
    }
}

std::string EntryFile::sealedFileOf(const EntryStore& store, const EntryKey& key) {
    return sealed::sealInPlace(
        sealedTextSize(store), [&store](char* out) { writeSealedText(store, out); }, key,
        sealedVersion(store));
}

void EntryFile::write(const EntryStore& store, const EntryKey& key) {
    const std::string sealedFile = sealedFileOf(store, key);
    try {
        files::writeAtomically(path_, sealedFile, backups_.step(), kFileName);
    } catch (const NotDurableError&) {
        rememberWritten(sealedFile);
        backups_.prune();  // the save is in place
        throw;
    }
    rememberWritten(sealedFile);
    backups_.prune();
}

void EntryFile::rememberWritten(std::string_view sealedFile) {
    // The rename gave the file a new stamp: the next look reads it once and knows it by this.
    known_ = Known{false, std::nullopt, digestOf(sealedFile)};
}

void EntryFile::refuse(Problem report) {
    // The first cause stands: it is the one the user saw when the run went wrong.
    if (!refusal_) {
        refusal_ = report;
    }
}

}  // namespace kagirio::store
