#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "store/Entry.h"
#include "store/EntryFile.h"
#include "store/EntryStore.h"
#include "store/Fault.h"
#include "store/FolderLock.h"
#include "store/HiddenFields.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/LoginOutcome.h"
#include "store/LoginTrial.h"
#include "store/Merge.h"
#include "store/PasswordChange.h"
#include "store/PasswordFile.h"
#include "store/PasswordFileCheck.h"
#include "store/Secret.h"
#include "store/Settings.h"

namespace kagirio::store {

// What a look for other machines' versions of data.dat found, and what it merged.
struct OutsideNews {
    MergeReport merged;  // summed over every file merged in
    // The files merged in, by bare name: data.dat first when it is one, then the
    // synchronisers' copies of it, which are now in backups/.
    std::vector<std::string> files;
    // Files sealed under another master password, not merged: saves wait until the user
    // gives its password (foreignFileWork) or leaves the file (leaveForeignFile).
    std::vector<std::string> waiting;
    // What could not be read or saved; the merged entries are in the book all the same.
    std::optional<Report> problems;

    bool mergedAny() const { return !files.empty(); }
    bool empty() const { return files.empty() && waiting.empty() && !problems; }
};

// A typed password put to a file that waits for one, on a worker (foreignFileWork).
struct ForeignFileVerdict {
    std::string file;
    std::optional<EntryKey> key;  // the key that opens it; none: the password is not its own
    unsigned long long unlocking = 0;
};

// The book of account credentials, as one run of the program holds it: the data folder's
// lock, "task.dat", "data.dat" with the entries in memory, and "setting.ini". Every rule of
// the stored data lives here; a window (or any other front end) asks it and shows the answer.
// Failures are thrown as StoreError with what failed (its Report), the user's text of it
// rendered from Messages.h. One thread uses it; only the
// work it hands out for a derivation may run on another.
class Book {
  public:
    // folder: the data folder (a relative path is taken from the current folder once, here);
    // every file the book reads or writes lies in it, whatever the current folder is later.
    // params: the Argon2id cost of new keys and verifiers. Takes the folder's lock at once and,
    // holding it, removes what killed saves left behind. A folder that cannot be locked (or
    // written) is read all the same, but nothing is ever written there this run.
    // holder: which front end takes the lock (the companion marks its hold).
    explicit Book(std::filesystem::path folder, KdfParams params = KdfParams::production(),
                  FolderLock::Holder holder = FolderLock::Holder::Window);
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    FolderLock::State folderState() const { return lock_.state(); }
    // The folder is taken by the companion (kagirio-cli), not by another window.
    bool folderTakenByCompanion() const { return lock_.takenByCompanion(); }
    // What to tell the user at start when the folder is read only this run; nullopt otherwise.
    std::optional<Report> folderNotice() const;

    // "task.dat". Throws "ファイル task.dat は開けません"; no master password is known then.
    void readPasswordFile();
    bool hasPassword() const { return passwordFile_.hasPassword(); }
    bool needsFirstStart() const { return passwordFile_.needsFirstStart(); }
    // The slow half of the first start's set-up, for a worker: the password record for the
    // chosen password (empty: no master password).
    std::function<Line()> setUpWork(Secret password) const;
    // The other half: "task.dat" gets "1" and the record. Throws when it cannot be written;
    // the record holds for this run all the same. Here and wherever a login writes task.dat,
    // a record in place whose folder flush alone failed is told (setNotDurableReport), not
    // thrown.
    void storeSetUp(Line record);

    // A login: the trial reads "data.dat" once and takes copies of all it needs, so its run()
    // may go to a worker; unlock() then takes its verdict, in one call: the key, task.dat
    // following the password, and the entries the verdict proved, loaded. A password that
    // opens the sealed data.dat is right whatever "task.dat" says; task.dat then follows it,
    // at once when its record needed no derivation, else by the outcome's follow-up. What the
    // loading met is in the outcome, not thrown: the book is open all the same. Throws when a
    // record that needed no derivation (an older plain password, or none) is replaced and
    // cannot be written; nothing is opened then.
    LoginTrial trial(Secret typed) const;
    LoginOutcome unlock(LoginVerdict verdict);
    // Forgets the key and the entries, wiping them. Only a new login opens the book again.
    void lock();
    // A login opened the book and no lock has closed it since.
    bool isOpen() const { return open_; }

    // "setting.ini". Throws "ファイル setting.ini は開けません".
    void readSettings();
    const Settings& settings() const { return settings_; }

    Lines titles() const { return entries_.titles(); }
    // The handle of every entry, in the order of titles(): what a front end keeps to name the
    // entry a title stands for, two of one title included.
    std::vector<EntryId> entryIds() const;
    bool hasEntries() const { return entries_.hasEntries(); }
    bool hasTitle(const Line& title) const { return entries_.hasTitle(title); }
    // The entry with this handle; nullopt when it is gone (removed, changed or locked away).
    std::optional<Entry> entry(EntryId id) const;
    // The handle of the entry with this identity; nullopt when the book holds none.
    std::optional<EntryId> idOf(const EntryIdentity& identity) const;
    // The history and the hidden fields of the entry with this handle; nullopt when it is gone.
    std::optional<EntryHistory> history(EntryId id) const;
    std::optional<HiddenFields> hiddenFields(EntryId id) const;
    // Every entry's handle, history and hidden fields, in store order, without copying any.
    void visitHiddenFields(const std::function<void(EntryId id, const EntryHistory& history,
                                                    const HiddenFields& fields)>& visit) const;

    // Where a change that was saved but may not last is told: data.dat (or task.dat) is in
    // place, only the flush of the folder after it failed, so the change holds in memory too
    // and is not thrown as a failure. The report names the file and the reason, and ends with
    // what may be lost at a power cut. Nothing is told without one.
    void setNotDurableReport(std::function<void(const Report& report)> report) {
        notDurableReport_ = std::move(report);
    }

    // The changes the user can make. Each one is saved at once and kept only once saved: a
    // failed save leaves the entries and the file as they were, and is thrown with a line
    // saying what was not saved. A save whose folder flush alone failed is kept and told
    // (setNotDurableReport).
    void add(const Entry& entry);
    // The entry with this handle is replaced and moves to the end, with a new handle; when it
    // is gone meanwhile, the entry is added and nothing is removed. It is the user's own
    // change: the entry keeps its hidden fields but for those its new lines replace
    // (itemfields::keptThroughEdit).
    void replace(EntryId id, const Entry& entry);
    // The same changes for a program that keeps hidden fields: a new entry with these fields,
    // whose identity is given back; and the entry with this handle replaced by entry with
    // exactly these fields, false when it is gone (a merge before the save may have deleted
    // it), changing nothing then.
    EntryIdentity addWithFields(const Entry& entry, HiddenFields fields);
    bool replaceWithFields(EntryId id, const Entry& entry, HiddenFields fields);
    // The entry with this handle; nothing when it is gone.
    void remove(EntryId id);
    void removeAll();

    // Other machines' versions. While the book is open, another program (a synchroniser) may
    // put another data.dat in place, or a copy of it beside it when two machines changed it
    // apart. mergeOutside() looks (one stat when nothing changed), merges each one that opens
    // under the key in use into the book by docs/merging.md, saves the merge when it differs
    // from data.dat in place (the version it replaces goes to the backups, as at every save),
    // and moves each merged copy into the backups. A file sealed under another master password
    // waits for it; one that cannot be read is told. Locked, it reads nothing. Every save
    // looks first, so nothing saved elsewhere is ever written over.
    OutsideNews mergeOutside();
    // What a save's own look merged, for the front end to show: called before the save, and
    // once more after it, with the problems alone, when a copy it merged could not be moved
    // into the backups (it stays beside data.dat, and the next look takes it again).
    void setOutsideNews(std::function<void(const OutsideNews& news)> tell) {
        outsideNews_ = std::move(tell);
    }
    // The first file waiting for its master password; nullopt when none waits.
    std::optional<std::string> waitingFile() const;
    // The work for a worker: the key of the first waiting file, derived from the typed
    // password with that file's own salt and cost, if it opens the file.
    std::function<ForeignFileVerdict()> foreignFileWork(Secret typed) const;
    // Merges the file the verdict opened. data.dat opened under another master password was
    // changed on another machine: its key becomes the book's, so both machines keep one master
    // password. A verdict without a key changes nothing (the file still waits); nor does one
    // for a file that changed or a book locked meanwhile.
    OutsideNews mergeForeignFile(ForeignFileVerdict verdict);
    // The user leaves the first waiting file: a copy stays where it is and is not asked for
    // again while it is unchanged; data.dat stays unmerged, and saves stay stopped, so
    // nothing writes over it.
    void leaveForeignFile();

    // For a front end without windows (the command-line companion): the login's own calls,
    // composed on the calling thread (the trial and its run, the unlock, the follow-up's check
    // and finish). False for a wrong password. Throws what those steps throw, and what the
    // loading met, but for a data.dat not made yet, which is an empty book; *report gets the
    // loading's report, or else why task.dat could not follow.
    bool logInHere(Secret typed, std::optional<Report>* report = nullptr);
    // Every entry, in store order, two of the same title included.
    std::vector<Entry> entries() const;
    // The title, URL and login of every entry, in store order, without copying a password:
    // what finding an entry looks in.
    void visitFindFields(const std::function<void(const Line& title, const Line& url,
                                                  const Line& login)>& visit) const;
    // Appends the entries in their order, in one save: all of them are kept, or none.
    void add(std::span<const Entry> entries);
    // A change of master password. Throws at once when nothing can be saved this run, with the
    // reason and "マスターパスワードは変更されていません。".
    void ensurePasswordCanChange() const;
    // The work for a worker: checks the typed current password and makes the new key and
    // record (PasswordChange). chosen: empty for no master password.
    std::function<PasswordChangeVerdict()> passwordChangeWork(Secret current, Secret chosen) const;
    // data.dat sealed under the new key first (its old version kept in the backups), then
    // task.dat: a change cut short between the two is healed by the next login with the new
    // password. False when the current password was wrong: nothing changed. Throws when
    // data.dat cannot be saved (nothing changed) or when the book was locked meanwhile;
    // when only task.dat cannot be written, the new password holds and the report says so.
    // When only a folder flush failed, the new password holds, and that is told
    // (setNotDurableReport).
    bool changePassword(PasswordChangeVerdict verdict);

  private:
    friend class PasswordFileFollowUp;
    struct MergeRound;
    // Copies merged in a round, by bare name, with the digest of the version merged.
    using MergedCopies = std::vector<std::pair<std::string, EntryFile::Digest>>;
    // A file put aside until the user gives its master password.
    struct Waiting {
        std::string name;
        std::shared_ptr<const EntryFile::Content> content;
        EntryFile::Digest digest{};
    };

    // Merges one file, opened under key, into the round; false when it does not open.
    bool mergeFile(MergeRound& round, const std::string& name, const EntryFile::Content& content,
                   const EntryKey& key);
    // Looks at data.dat and the copies beside it, as mergeOutside() says, into the round.
    void lookOutside(MergeRound& round);
    void lookAtCopies(MergeRound& round);
    // Puts the file aside until its password is given, holding saves.
    void wait(MergeRound& round, const std::string& name, EntryFile::Content content);
    // mergeOutside(), or for a save (copiesForTheSave not null) that may go through (nothing
    // holds data.dat, no copy waits for its password): the merge taken into the book unsaved,
    // and the copies it merged (*copiesForTheSave set) left for the caller to move once its
    // save holds them.
    OutsideNews lookAndMerge(std::optional<MergedCopies>* copiesForTheSave);
    // Ends a round: the merge in the book, saved when it differs from data.dat in place, and
    // the merged copies moved into the backups once it is saved; for a save, as above.
    OutsideNews finish(MergeRound round, std::optional<MergedCopies>* copiesForTheSave = nullptr);
    // Moves merged copies into the backups; what could not be moved goes into news, or is told
    // on its own (setOutsideNews) when news is null.
    void keepMergedCopies(const MergedCopies& copies, OutsideNews* news = nullptr);
    void holdSavesWhileWaiting();
    // data.dat in place does not read: told, and saves held until another version is there.
    void holdUnreadable(MergeRound& round, Fault fault,
                        std::pair<std::string, EntryFile::Digest> version);

    EntriesLoading loadEntries(const std::shared_ptr<const EntryFile::Content>& file,
                               std::optional<Secret> text);
    // The follow-up's finish: task.dat gets the record made for the password, unless it
    // changed meanwhile. Throws when it cannot be written.
    void followPasswordFile(PasswordFileCheck::Answer answer);
    // Applies a change to a copy of the entries and saves the copy; only then is the copy the
    // entries. notSaved: the line a failed save's report ends with.
    void change(const std::function<void(EntryStore&)>& apply, Outcome notSaved);
    // Merges what another machine saved, and tells it, before a save of the book's own.
    void mergeBeforeSaving();
    // Hands what a save's own look merged to the front end (setOutsideNews).
    void tellOutside(const OutsideNews& news) const;
    // Whether the user left that version of the file, or it was told as unreadable.
    bool wasLeft(const std::string& name, const EntryFile::Digest& digest) const;
    void tellNotDurable(const Report& report) const;
    // task.dat's new record; one in place whose folder flush alone failed is told, not thrown.
    void storeRecord(Line record);

    std::filesystem::path folder_;
    KdfParams params_;
    FolderLock lock_;
    PasswordFile passwordFile_;
    EntryFile entryFile_;
    EntryStore entries_;
    Settings settings_;
    // Counts unlockings and lockings, so an answer made for an earlier one is known.
    unsigned long long unlocking_ = 0;
    bool open_ = false;
    std::function<void(const Report&)> notDurableReport_;
    std::function<void(const OutsideNews&)> outsideNews_;
    std::vector<Waiting> waiting_;
    // What data.dat in place, as the last look found it, stops: a save over a file that does
    // not read or waits for its master password.
    std::optional<Fault> dataHold_;
    // Files the user left: by name, with the digest of the version left.
    std::vector<std::pair<std::string, EntryFile::Digest>> left_;
};

}  // namespace kagirio::store
