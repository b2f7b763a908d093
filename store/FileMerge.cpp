#include "store/FileMerge.h"

#include <utility>

#include "store/EntryFile.h"
#include "store/FileError.h"
#include "store/FileSystem.h"
#include "store/HistoryBlock.h"
#include "store/PlainText.h"
#include "store/SealedText.h"
#include "store/StoreError.h"

namespace kagirio::store {

FileMerge::FileMerge(std::string ours, std::string theirs)
    : ours_(readCopy(std::move(ours))), theirs_(readCopy(std::move(theirs))) {}

FileMerge::Copy FileMerge::readCopy(std::string path) {
    std::string bytes;
    if (files::readWhole(path, &bytes) != files::ReadOutcome::Read) {
        throw StoreError(fileFault(Problem::CannotOpen, path));
    }
    Copy copy;
    copy.path = std::move(path);
    copy.bytes = Secret(std::move(bytes));
    const std::string_view file = copy.bytes.view();
    copy.sealed = sealed::hasMark(file);
    if (copy.sealed) {
        // Only the header's own salt and cost can open it; a file cut short of its tag opens
        // under none.
        const std::optional<sealed::Header> header = sealed::readHeader(file);
        if (header && file.size() >= sealed::kSmallestFile) {
            copy.recipe = KeyRecipe{header->salt, header->params};
        }
    } else if (plain::looksPlain(file)) {
        // An older version's file: its entries get the identities every machine derives from
        // these bytes, as a login that seals it gives them.
        copy.store.emplace();
        copy.store->setText(plain::textOf(file));
        copy.store->setHistory(history::derived(file, copy.store->entryCount()), {});
    }
    return copy;
}

std::optional<FileMerge::Side> FileMerge::notABook() const {
    for (const Side which : {Side::Ours, Side::Theirs}) {
        const Copy& copy = which == Side::Ours ? ours_ : theirs_;
        if (copy.sealed ? !copy.recipe : !copy.store) {
            return which;
        }
    }
    return std::nullopt;
}

bool FileMerge::neitherSealed() const {
    return !ours_.sealed && !theirs_.sealed;
}

bool FileMerge::openWith(Copy& copy, const EntryKey& key) {
    const std::optional<Secret> text = sealed::open(copy.bytes.view(), key);
    if (!text) {
        return false;
    }
    copy.store.emplace();
    const std::uint32_t version = sealed::readHeader(copy.bytes.view())->version;
    if (!EntryFile::fillStore(*copy.store, text->view(), version, copy.bytes.view())) {
        copy.store.reset();
        copy.damaged = true;
    }
    return true;
}

FileMerge::Trial FileMerge::tryPassword(std::string_view password) {
    if (ours_.sealed) {
        EntryKey key = EntryKey::derive(password, *ours_.recipe);
        if (!openWith(ours_, key)) {
            return Trial::Wrong;
        }
        if (ours_.damaged) {
            damaged_ = Side::Ours;
            return Trial::Damaged;
        }
        sealingKey_ = std::move(key);
    }
    const Trial trial = openTheirs(password, true);
    return trial == Trial::Wrong && ours_.sealed ? Trial::TheirsApart : trial;
}

FileMerge::Trial FileMerge::tryTheirs(std::string_view password) {
    // Another password: ours' key, which did not open theirs, is no use even for the same salt.
    return openTheirs(password, false);
}

FileMerge::Trial FileMerge::openTheirs(std::string_view password, bool withOursKey) {
    if (!theirs_.sealed) {
        return Trial::Opened;
    }
    const KeyRecipe& recipe = *theirs_.recipe;
    // A copy saved under the same master password since the last change of it has the same
    // salt and cost: ours' key opens it, with no second derivation.
    const bool sameRecipe = withOursKey && sealingKey_ && sealingKey_->salt() == recipe.salt &&
                            sealingKey_->params() == recipe.params;
    std::optional<EntryKey> derived;
    if (!sameRecipe) {
        derived = EntryKey::derive(password, recipe);
    }
    if (!openWith(theirs_, sameRecipe ? *sealingKey_ : *derived)) {
        return Trial::Wrong;
    }
    if (theirs_.damaged) {
        damaged_ = Side::Theirs;
        return Trial::Damaged;
    }
    if (!sealingKey_) {  // ours is an older plain file: the merge is sealed as theirs is
        sealingKey_ = std::move(derived);
    }
    return Trial::Opened;
}

MergeReport FileMerge::merge() {
    MergeResult result = store::merge(ours_.store->state(), theirs_.store->state());
    merged_.emplace();
    merged_->setState(result.merged);
    const MergeReport& report = result.report;
    nothingCameIn_ = report.added == 0 && report.changed == 0 && report.deleted == 0;
    return std::move(result.report);
}

bool FileMerge::writeOurs(Backups* backups) {
    // The histories and marks alone tell whether ours holds the merged book: each version of
    // an entry is one (changed, changeMark), and a version of ours that lost would have been
    // counted as changed.
    if (ours_.sealed && nothingCameIn_ && merged_->histories() == ours_.store->histories() &&
        merged_->deletions() == ours_.store->deletions()) {
        return false;
    }
    const EntryStore& book = *merged_;
    const std::string bytes = EntryFile::sealedFileOf(book, *sealingKey_);
    if (backups == nullptr) {
        files::writeAtomically(ours_.path, bytes, {}, ours_.path);
        return true;
    }
    try {
        files::writeAtomically(ours_.path, bytes, backups->step(), ours_.path);
    } catch (const NotDurableError&) {
        backups->prune();  // the merged book is in place
        throw;
    }
    backups->prune();
    return true;
}

}  // namespace kagirio::store
