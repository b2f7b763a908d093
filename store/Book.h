#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/Entry.h"
#include "store/EntryFile.h"
#include "store/EntryStore.h"
#include "store/Fault.h"
#include "store/FolderLock.h"
#include "store/KdfParams.h"
#include "store/Line.h"
#include "store/LoginOutcome.h"
#include "store/LoginTrial.h"
#include "store/PasswordChange.h"
#include "store/PasswordFile.h"
#include "store/PasswordFileCheck.h"
#include "store/Secret.h"
#include "store/Settings.h"

namespace kagirio::store {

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
    // is gone meanwhile, the entry is added and nothing is removed.
    void replace(EntryId id, const Entry& entry);
    // The entry with this handle; nothing when it is gone.
    void remove(EntryId id);
    void removeAll();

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

    EntriesLoading loadEntries(const std::shared_ptr<const EntryFile::Content>& file,
                               std::optional<Secret> text);
    // The follow-up's finish: task.dat gets the record made for the password, unless it
    // changed meanwhile. Throws when it cannot be written.
    void followPasswordFile(PasswordFileCheck::Answer answer);
    // Applies a change to a copy of the entries and saves the copy; only then is the copy the
    // entries. notSaved: the line a failed save's report ends with.
    void change(const std::function<void(EntryStore&)>& apply, Outcome notSaved);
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
    std::function<void(const Report&)> notDurableReport_;
};

}  // namespace kagirio::store
