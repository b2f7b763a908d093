#include "store/Book.h"

#include <exception>
#include <utility>

#include "store/Backups.h"
#include "store/ConflictCopies.h"
#include "store/FileError.h"
#include "store/FileSystem.h"
#include "store/ItemFields.h"
#include "store/SealedText.h"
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
        passwordFile_.refuseWrites(Problem::SavesStoppedFolderNotLocked);
    }
    files::removeLeftovers(lock_, folder_.string(),
                           {EntryFile::kFileName, PasswordFile::kFileName});
    // Backups of earlier versions were copied directly into backups/; only this machine's own
    // folder is looked into besides: another machine's copy may be under way there.
    files::removeLeftovers(lock_, (folder_ / Backups::kFolderName).string(), Backups::isBackupName);
    files::removeLeftovers(lock_, Backups::folderIn(folder_).string(), Backups::isBackupName);
}

std::optional<Report> Book::folderNotice() const {
    if (lock_.state() != FolderLock::State::Unavailable || !lock_.reason()) {
        return std::nullopt;
    }
    return reportOf(faultFor(Problem::CannotLockFolder, *lock_.reason()),
                    Outcome::FolderReadOnlyForThisRun);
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
        tellNotDurable(failure.report());  // in place: what follows may rely on it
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

LoginOutcome Book::unlock(LoginVerdict verdict) {
    LoginOutcome outcome;
    if (!verdict.right) {
        return outcome;
    }
    ++unlocking_;
    // task.dat follows the accepted password, unless it could not be read (what it holds is
    // unknown) or nothing may be written here this run.
    const bool recordWritable = passwordFile_.loaded() && !passwordFile_.writesRefused();
    if (verdict.unconfirmedPassword && recordWritable) {
        outcome.followUp = PasswordFileFollowUp(
            *this, std::make_shared<const PasswordFileCheck>(
                       std::move(*verdict.unconfirmedPassword), passwordFile_.record(), params_));
    }
    if (verdict.newRecord && recordWritable) {
        storeRecord(std::move(*verdict.newRecord));
    }
    entryFile_.setKey(std::move(verdict.key));
    if (!passwordFile_.loaded()) {
        entryFile_.refuseSavesPasswordFileUnread();
    }
    outcome.opened = true;
    open_ = true;
    outcome.loading = loadEntries(verdict.entryFile, std::move(verdict.entryText));
    return outcome;
}

EntriesLoading Book::loadEntries(const std::shared_ptr<const EntryFile::Content>& file,
                                 std::optional<Secret> text) {
    EntriesLoading loading;
    if (!file) {
        entries_.clear();  // nothing was read: nothing to show
        return loading;
    }
    try {
        loading.report = entryFile_.load(*file, std::move(text), entries_);
    } catch (...) {
        // The key is taken all the same: the user sees the failure in the open book.
        loading.failure = std::current_exception();
    }
    return loading;
}

void Book::followPasswordFile(PasswordFileCheck::Answer answer) {
    // A change of master password may have written task.dat meanwhile: that one stands.
    if (!answer.newRecord || passwordFile_.record() != answer.checkedRecord ||
        passwordFile_.writesRefused()) {
        return;
    }
    try {
        storeRecord(std::move(*answer.newRecord));
    } catch (const StoreError& failure) {
        throw StoreError(withOutcome(failure.report(), Outcome::PasswordFileNotMatched));
    }
}

void Book::lock() {
    ++unlocking_;
    open_ = false;
    entries_.clear();
    entryFile_.setKey(std::nullopt);
    waiting_.clear();
    left_.clear();
    dataHold_.reset();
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

std::optional<EntryId> Book::idOf(const EntryIdentity& identity) const {
    for (const std::size_t base : entries_.bases()) {
        if (entries_.historyAt(base).identity == identity) {
            return entries_.idAt(base);
        }
    }
    return std::nullopt;
}

std::optional<EntryHistory> Book::history(EntryId id) const {
    const std::optional<std::size_t> base = entries_.findById(id);
    if (!base) {
        return std::nullopt;
    }
    return entries_.historyAt(*base);
}

std::optional<HiddenFields> Book::hiddenFields(EntryId id) const {
    const std::optional<std::size_t> base = entries_.findById(id);
    if (!base) {
        return std::nullopt;
    }
    return entries_.fieldsAt(*base);
}

void Book::visitHiddenFields(const std::function<void(EntryId id, const EntryHistory& history,
                                                      const HiddenFields& fields)>& visit) const {
    for (const std::size_t base : entries_.bases()) {
        visit(entries_.idAt(base), entries_.historyAt(base), entries_.fieldsAt(base));
    }
}

void Book::add(const Entry& entry) {
    change([&entry](EntryStore& entries) { entries.appendEntry(entry); }, Outcome::AddNotSaved);
}

void Book::replace(EntryId id, const Entry& entry) {
    change(
        [&](EntryStore& entries) {
            const std::optional<std::size_t> base = entries.findById(id);
            if (!base) {
                entries.appendEntry(entry);
                return;
            }
            entries.replaceEntry(id, entry,
                                 itemfields::keptThroughEdit(entries.fieldsAt(*base),
                                                             entries.entryAt(*base), entry));
        },
        Outcome::ChangeNotSaved);
}

EntryIdentity Book::addWithFields(const Entry& entry, HiddenFields fields) {
    EntryIdentity added;
    change(
        [&](EntryStore& entries) {
            entries.appendEntry(entry, std::move(fields));
            added = entries.histories().back().identity;
        },
        Outcome::AddNotSaved);
    return added;
}

bool Book::replaceWithFields(EntryId id, const Entry& entry, HiddenFields fields) {
    bool replaced = false;
    change(
        [&](EntryStore& entries) { replaced = entries.replaceEntry(id, entry, std::move(fields)); },
        Outcome::ChangeNotSaved);
    return replaced;
}

void Book::remove(EntryId id) {
    change(
        [id](EntryStore& entries) {
            if (const std::optional<std::size_t> base = entries.findById(id)) {
                entries.removeEntry(*base);
            }
        },
        Outcome::DeleteNotSaved);
}

void Book::removeAll() {
    change([](EntryStore& entries) { entries.removeAllEntries(); }, Outcome::DeleteAllNotSaved);
}

bool Book::logInHere(Secret typed, std::optional<Report>* report) {
    const LoginTrial attempt = trial(std::move(typed));
    if (attempt.refusedAtOnce()) {
        return false;
    }
    LoginVerdict verdict = attempt.run();
    // No data.dat yet (nothing added since the first start) is an empty book here, which the
    // first save creates; the windows say so at a login, a command has nothing to say.
    const bool noEntryFile =
        verdict.entryFile && verdict.entryFile->outcome == files::ReadOutcome::Missing;
    LoginOutcome outcome = unlock(std::move(verdict));
    if (!outcome.opened) {
        return false;
    }
    if (outcome.loading.failure) {
        try {
            std::rethrow_exception(outcome.loading.failure);
        } catch (const StoreError&) {
            if (!noEntryFile) {
                throw;
            }
        }
    }
    std::optional<Report> told = std::move(outcome.loading.report);
    // The copies synchronisers left while no window was open are merged at every login.
    if (OutsideNews news = mergeOutside(); news.problems && !told) {
        told = std::move(news.problems);
    }
    // task.dat follows the password that opened data.dat here too, on this thread; a task.dat
    // that cannot be written does not stop the work the login was for.
    try {
        if (outcome.followUp.needed()) {
            outcome.followUp.finish(outcome.followUp.check());
        }
    } catch (const StoreError& failure) {
        if (!told) {
            told = failure.report();
        }
    }
    if (report != nullptr) {
        *report = std::move(told);
    }
    return true;
}

void Book::ensurePasswordCanChange() const {
    try {
        entryFile_.ensureSavable();
    } catch (const StoreError& failure) {
        throw StoreError(withOutcome(failure.report(), Outcome::PasswordNotChanged));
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
        throw StoreError(Report{{}, Outcome::PasswordNotChanged});
    }
    mergeBeforeSaving();
    // What went to disk but may not last a power cut.
    Report notDurable;
    try {
        entryFile_.saveUnder(entries_, std::move(*verdict.newKey));
    } catch (const NotDurableError& failure) {
        notDurable.faults.push_back(failure.fault());  // sealed under the new password: go on
    } catch (const StoreError& failure) {
        throw StoreError(withOutcome(failure.report(), Outcome::PasswordNotChanged));
    }
    try {
        passwordFile_.storeRecord(std::move(verdict.newRecord));
    } catch (const NotDurableError& failure) {
        notDurable.faults.push_back(failure.fault());
    } catch (const StoreError& failure) {
        Report report = std::move(notDurable);
        const std::vector<Fault>& faults = failure.report().faults;
        report.faults.insert(report.faults.end(), faults.begin(), faults.end());
        throw StoreError(withOutcome(std::move(report), Outcome::PasswordFileNotFollowed));
    }
    if (!notDurable.faults.empty()) {
        tellNotDurable(withOutcome(std::move(notDurable), Outcome::PasswordChangedNotDurable));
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
        Outcome::ImportNotSaved);
}

void Book::mergeBeforeSaving() {
    // Another machine's save since this run's last read or write is merged first: a save
    // never writes over it.
    tellOutside(mergeOutside());
}

void Book::tellOutside(const OutsideNews& news) const {
    if (!news.empty() && outsideNews_) {
        outsideNews_(news);
    }
}

void Book::change(const std::function<void(EntryStore&)>& apply, Outcome notSaved) {
    // As mergeBeforeSaving(), but the merge is written with the change in one save: a failed
    // write of the merge alone is never told when the change's own write then holds it.
    std::optional<MergedCopies> unsavedMerge;  // set when the look left the merge to this save
    tellOutside(lookAndMerge(&unsavedMerge));
    EntryStore changed = entries_.clone();
    apply(changed);
    try {
        entryFile_.save(changed);
    } catch (const NotDurableError& failure) {
        entries_ = std::move(changed);  // what data.dat holds now
        tellNotDurable(reportOf(failure.fault(), Outcome::SavedNotDurable));
        if (unsavedMerge) {
            keepMergedCopies(*unsavedMerge);
        }
        return;
    } catch (const StoreError& failure) {
        if (unsavedMerge) {
            // The merge stays in the book, but data.dat does not hold it: the next look reads
            // data.dat again and saves the merge.
            entryFile_.forgetKnown();
        }
        throw StoreError(withOutcome(failure.report(), notSaved));
    }
    entries_ = std::move(changed);
    if (unsavedMerge) {
        keepMergedCopies(*unsavedMerge);
    }
}

void Book::tellNotDurable(const Report& report) const {
    if (notDurableReport_) {
        notDurableReport_(report);
    }
}

// What one look at the folder gathers before the book takes it.
struct Book::MergeRound {
    // The book with every file merged in so far; copied from the book at the first file
    // merged, so a look that finds nothing copies nothing.
    std::optional<EntryStore> next;
    OutsideNews news;
    std::optional<EntryFile::Content> dataFile;  // data.dat, when it was merged
    std::optional<Secret> dataText;              // and its text, to compare with the merge
    MergedCopies copies;                         // to move into the backups
    std::vector<Waiting> waiting;
};

namespace {

// The text a save would seal for the store.
Secret sealedTextOf(const EntryStore& store) {
    std::string text(EntryFile::sealedTextSize(store), '\0');
    EntryFile::writeSealedText(store, text.data());
    return Secret(std::move(text));
}

void addFault(OutsideNews& news, Fault fault) {
    if (!news.problems) {
        news.problems.emplace();
    }
    news.problems->faults.push_back(std::move(fault));
}

void addFaults(OutsideNews& news, const Report& report) {
    for (const Fault& fault : report.faults) {
        addFault(news, fault);
    }
}

bool sealedUnder(const sealed::Header& header, const EntryKey& key) {
    return header.salt == key.salt() && header.params == key.params();
}

}  // namespace

OutsideNews Book::mergeOutside() {
    return lookAndMerge(nullptr);
}

OutsideNews Book::lookAndMerge(std::optional<MergedCopies>* copiesForTheSave) {
    if (!entryFile_.hasKey()) {
        return {};  // locked, or no key can write here: the next login reads the newest file
    }
    MergeRound round;
    lookOutside(round);
    return finish(std::move(round), copiesForTheSave);
}

void Book::lookOutside(MergeRound& round) {
    std::optional<EntryFile::Content> outside = entryFile_.outsideVersion();
    if (outside) {
        const std::optional<sealed::Header> header = EntryFile::isSealed(*outside)
                                                         ? sealed::readHeader(outside->bytes.view())
                                                         : std::nullopt;
        const std::pair<std::string, EntryFile::Digest> version{EntryFile::kFileName,
                                                                EntryFile::digestOf(*outside)};
        const bool told = wasLeft(version.first, version.second);
        if (header && !sealedUnder(*header, *entryFile_.key())) {
            dataHold_ = fileFault(Problem::SavesWaitForPassword, EntryFile::kFileName);
            wait(round, EntryFile::kFileName, std::move(*outside));
        } else if (told) {
            // The version that could not be read, told already: saves stay held.
        } else if (outside->outcome == files::ReadOutcome::Unreadable) {
            holdUnreadable(round, fileFault(Problem::CannotOpen, EntryFile::kFileName), version);
        } else if (!header ||
                   !mergeFile(round, EntryFile::kFileName, *outside, *entryFile_.key())) {
            // Damaged, or a form no merge reads (a plain file put back by hand): saving over
            // it would lose what it holds.
            holdUnreadable(round, fault(Problem::EntryFileUnreadable), version);
        } else {
            dataHold_.reset();
            round.dataFile = std::move(outside);
        }
    } else if (dataHold_ && dataHold_->problem == Problem::SavesStoppedEntryFileUnread) {
        dataHold_.reset();  // the run's own version is back in place
    }
    // A copy is merged only into a book that can be saved: while data.dat waits for its
    // password or cannot be read, the copy stays as it is, and is not told again at every look.
    if (!dataHold_) {
        lookAtCopies(round);
    }
}

bool Book::wasLeft(const std::string& name, const EntryFile::Digest& digest) const {
    return std::find(left_.begin(), left_.end(), std::pair{name, digest}) != left_.end();
}

void Book::holdUnreadable(MergeRound& round, Fault fault,
                          std::pair<std::string, EntryFile::Digest> version) {
    dataHold_ = store::fault(Problem::SavesStoppedEntryFileUnread);
    addFault(round.news, std::move(fault));
    left_.push_back(std::move(version));  // told once, while it stays as it is
}

void Book::lookAtCopies(MergeRound& round) {
    std::vector<std::string> names;
    try {
        names = conflicts::copiesIn(folder_.string(), EntryFile::kFileName);
    } catch (const FileError& failure) {
        addFaults(round.news, failure.report());
        return;
    }
    for (const std::string& name : names) {
        EntryFile::Content copy = EntryFile::readCopy((folder_ / name).string());
        if (copy.outcome == files::ReadOutcome::Missing) {
            continue;  // moved away meanwhile
        }
        // Hashed once: a copy that waits for its password keeps the digest.
        copy.digest = EntryFile::digestOf(copy.bytes.view());
        const EntryFile::Digest digest = *copy.digest;
        if (wasLeft(name, digest)) {
            continue;
        }
        const std::optional<sealed::Header> header =
            EntryFile::isSealed(copy) ? sealed::readHeader(copy.bytes.view()) : std::nullopt;
        if (header && !sealedUnder(*header, *entryFile_.key())) {
            wait(round, name, std::move(copy));
        } else if (header && mergeFile(round, name, copy, *entryFile_.key())) {
            round.copies.emplace_back(name, digest);
        } else {
            // Told once: it stays where it is, and is looked at again only when it changes.
            addFault(round.news, fileFault(Problem::CopyNotMerged, name));
            left_.emplace_back(name, digest);
        }
    }
}

bool Book::mergeFile(MergeRound& round, const std::string& name, const EntryFile::Content& content,
                     const EntryKey& key) {
    std::optional<Secret> text = EntryFile::open(content, key);
    if (!text) {
        return false;
    }
    const std::string_view bytes = content.bytes.view();
    EntryStore theirs;
    if (!EntryFile::fillStore(theirs, text->view(), sealed::readHeader(bytes)->version, bytes)) {
        return false;
    }
    if (!round.next) {
        round.next = entries_.clone();
    }
    MergeResult result = merge(round.next->state(), theirs.state());
    round.next->setState(result.merged);
    MergeReport& sum = round.news.merged;
    sum.added += result.report.added;
    sum.changed += result.report.changed;
    sum.deleted += result.report.deleted;
    for (WipingString& title : result.report.sharedTitles) {
        if (std::find(sum.sharedTitles.begin(), sum.sharedTitles.end(), title) ==
            sum.sharedTitles.end()) {
            sum.sharedTitles.push_back(std::move(title));
        }
    }
    round.news.files.push_back(name);
    if (name == EntryFile::kFileName) {
        round.dataText = std::move(text);
    }
    return true;
}

void Book::wait(MergeRound& round, const std::string& name, EntryFile::Content content) {
    const EntryFile::Digest digest = EntryFile::digestOf(content);
    if (wasLeft(name, digest)) {
        return;
    }
    round.news.waiting.push_back(name);
    round.waiting.push_back(
        Waiting{name, std::make_shared<const EntryFile::Content>(std::move(content)), digest});
}

OutsideNews Book::finish(MergeRound round, std::optional<MergedCopies>* copiesForTheSave) {
    OutsideNews news = std::move(round.news);
    waiting_ = std::move(round.waiting);
    // Only data.dat in place can stop the merge's own save; a copy that waits stops the
    // user's saves after it.
    entryFile_.holdSaves(dataHold_);
    if (!news.mergedAny()) {
        holdSavesWhileWaiting();
        return news;
    }
    // Where nothing may be written (a folder not ours this run, or a data.dat in place that
    // does not read or waits for its password), the merge is kept in the book only. data.dat
    // holds the merge when it was saved, or when what is in place was read and is the same.
    const bool writable = !dataHold_ && !entryFile_.savesRefused();
    // A copy that waits for its password stops the caller's save, not the merge's own.
    if (copiesForTheSave != nullptr && writable && waiting_.empty()) {
        // The caller saves the merge with its change, and then moves the copies.
        entries_ = std::move(*round.next);
        if (round.dataFile) {
            entryFile_.remember(*round.dataFile);
        }
        *copiesForTheSave = std::move(round.copies);
        holdSavesWhileWaiting();
        return news;
    }
    const Secret inPlace = round.dataText ? std::move(*round.dataText) : sealedTextOf(entries_);
    // The merge is written only when it is not what data.dat holds already: two machines that
    // took each other's version would otherwise send new bytes back and forth for ever.
    const bool differs = sealedTextOf(*round.next).view() != inPlace.view();
    entries_ = std::move(*round.next);
    if (round.dataFile) {
        entryFile_.remember(*round.dataFile);
    }
    bool saved = !differs && !dataHold_;
    if (differs && writable) {
        try {
            entryFile_.save(entries_);
            saved = true;
        } catch (const NotDurableError& failure) {
            saved = true;
            tellNotDurable(reportOf(failure.fault(), Outcome::SavedNotDurable));
        } catch (const StoreError& failure) {
            // The merge stays in the book, and the next look merges data.dat in place again.
            addFaults(news, failure.report());
            entryFile_.forgetKnown();
        }
    }
    // A copy holds the other machine's change until data.dat does. In a folder read only this
    // run, one is not merged again while it is unchanged: the book holds it already.
    if (saved) {
        keepMergedCopies(round.copies, &news);
    } else if (entryFile_.savesRefused()) {
        left_.insert(left_.end(), round.copies.begin(), round.copies.end());
    }
    holdSavesWhileWaiting();
    return news;
}

void Book::keepMergedCopies(const MergedCopies& copies, OutsideNews* news) {
    OutsideNews unmoved;
    for (const auto& [name, digest] : copies) {
        try {
            entryFile_.keepMergedCopy((folder_ / name).string(), name);
        } catch (const StoreError& failure) {
            addFaults(news != nullptr ? *news : unmoved, failure.report());
        }
    }
    // After a save's own look, whose news was told before the save.
    tellOutside(unmoved);
}

void Book::holdSavesWhileWaiting() {
    if (dataHold_) {
        entryFile_.holdSaves(dataHold_);
    } else if (!waiting_.empty()) {
        entryFile_.holdSaves(fileFault(Problem::SavesWaitForPassword, waiting_.front().name));
    } else {
        entryFile_.holdSaves(std::nullopt);
    }
}

std::optional<std::string> Book::waitingFile() const {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    return waiting_.front().name;
}

std::function<ForeignFileVerdict()> Book::foreignFileWork(Secret typed) const {
    const Waiting& first = waiting_.at(0);
    auto password = std::make_shared<const Secret>(std::move(typed));
    const sealed::Header header = *sealed::readHeader(first.content->bytes.view());
    return [password, content = first.content, name = first.name, header, unlocking = unlocking_] {
        ForeignFileVerdict verdict{name, std::nullopt, unlocking};
        EntryKey key = EntryKey::derive(password->view(), header.salt, header.params);
        if (EntryFile::open(*content, key)) {
            verdict.key = std::move(key);
        }
        return verdict;
    };
}

OutsideNews Book::mergeForeignFile(ForeignFileVerdict verdict) {
    if (verdict.unlocking != unlocking_ || !verdict.key || waiting_.empty() ||
        waiting_.front().name != verdict.file) {
        return {};
    }
    const Waiting first = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    MergeRound round;
    if (first.name == EntryFile::kFileName) {
        // Changed on another machine, its master password with it: from now on this book is
        // sealed under it too.
        entryFile_.takeKey(std::move(*verdict.key));
        EntryFile::Content content{first.content->outcome,
                                   Secret(std::string(first.content->bytes.view())),
                                   first.content->stamp, first.content->digest};
        if (mergeFile(round, first.name, content, *entryFile_.key())) {
            dataHold_.reset();
            round.dataFile = std::move(content);
        } else {
            holdUnreadable(round, fault(Problem::EntryFileUnreadable), {first.name, first.digest});
        }
    } else if (mergeFile(round, first.name, *first.content, *verdict.key)) {
        round.copies.emplace_back(first.name, first.digest);
    }
    // The others still wait.
    round.waiting = std::move(waiting_);
    for (const Waiting& other : round.waiting) {
        round.news.waiting.push_back(other.name);
    }
    return finish(std::move(round));
}

void Book::leaveForeignFile() {
    if (waiting_.empty()) {
        return;
    }
    left_.emplace_back(waiting_.front().name, waiting_.front().digest);
    waiting_.erase(waiting_.begin());
    holdSavesWhileWaiting();
}

}  // namespace kagirio::store
