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
#include "store/FolderLock.h"
#include "store/KdfParams.h"
#include "store/Line.h"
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
// Failures are thrown as StoreError with the text the user reads. One thread uses it; only the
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
    // What to tell the user at start when the folder is read only this run; empty otherwise.
    std::string folderNotice() const;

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
    // may go to a worker; unlock() then takes its verdict. False for a wrong password. A
    // password that opens the sealed data.dat is right whatever "task.dat" says; task.dat then
    // follows it. Throws when a record that needed no derivation (an older plain password, or
    // none) is replaced and cannot be written.
    LoginTrial trial(Secret typed) const;
    bool unlock(LoginVerdict verdict);
    // After a login that data.dat proved while task.dat holds a verifier: the check whether the
    // verifier knows the password, for a worker (empty when there is nothing to check), and
    // what it found. task.dat is written again for the password when the verifier does not
    // know it and has not changed meanwhile. Throws when it cannot be written.
    std::function<PasswordFileCheck::Answer()> passwordFileCheckWork();
    void finishPasswordFileCheck(PasswordFileCheck::Answer answer);
    // Loads the entries that the login read and opened. Throws the reports of the entry file:
    // missing, unreadable, or a seal the key does not open (saving is refused then). An older
    // plain file whose sealed form cannot be written stays loaded: the answer is then the
    // report to show; nullopt otherwise.
    std::optional<std::string> loadEntries();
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
    void setNotDurableReport(std::function<void(const std::string& report)> report) {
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

    // For a front end without windows (the command-line companion), on the calling thread:
    // the trial, its derivations, the unlock, the loading and the check that task.dat follows,
    // in one call. False for a wrong password. Throws what those steps throw, but for a
    // data.dat not made yet, which is an empty book; *report gets loadEntries()' answer, or
    // else why task.dat could not follow.
    bool logInHere(Secret typed, std::optional<std::string>* report = nullptr);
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
    // Applies a change to a copy of the entries and saves the copy; only then is the copy the
    // entries. notSaved: the line a failed save's report ends with.
    void change(const std::function<void(EntryStore&)>& apply, const std::string& notSaved);
    void tellNotDurable(const std::string& report) const;
    // task.dat's new record; one in place whose folder flush alone failed is told, not thrown.
    void storeRecord(Line record);

    std::filesystem::path folder_;
    KdfParams params_;
    FolderLock lock_;
    PasswordFile passwordFile_;
    EntryFile entryFile_;
    EntryStore entries_;
    Settings settings_;
    // What the login read and opened, until the entries are loaded from it.
    std::shared_ptr<const EntryFile::Content> unlockedFile_;
    std::optional<Secret> unlockedText_;
    // What the last login left to check in task.dat, until a worker takes it.
    std::shared_ptr<const PasswordFileCheck> passwordFileCheck_;
    // Counts unlockings and lockings, so an answer made for an earlier one is known.
    unsigned long long unlocking_ = 0;
    std::function<void(const std::string&)> notDurableReport_;
};

}  // namespace kagirio::store
