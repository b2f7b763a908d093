// Every way a save can fail part-way, tried one at a time: the Nth file call of a save of
// data.dat and of task.dat fails with each of a few errors, for every N, and a write stops
// short at every byte. The file must always keep its complete old content (or, when only the
// last flush of the folder failed, hold the complete new one), no temporary file may remain,
// the backups must change only by the one a save that went through made, and the user must see
// the error of the failing step. A save that merges other machines' versions first is swept
// the same way: data.dat holds the version in place or the merge, a conflict copy stays whole
// beside it until data.dat holds what the copy brought, and what was saved is never told as
// not saved.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "OutsideVersions.h"
#include "PosixFaults.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Backups.h"
#include "store/Book.h"
#include "store/EntryFile.h"
#include "store/FileSystem.h"
#include "store/FolderLock.h"
#include "store/Messages.h"
#include "store/PasswordFile.h"
#include "store/PosixCalls.h"
#include "store/SealedText.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

const std::string kCannotCreate = "ファイル %s を作成できません";
const std::string kWriteFailed = "ストリームへの書き込みエラー";

// Where a save is when a call fails.
enum class Phase {
    Resolving,  // finding the file the name stands for
    Keeping,    // keeping the old version in the backups (from reading it on)
    Writing,    // the target's temporary file exists
    Replaced,   // the target's rename went through
};

// The injector's state: the table entries below are plain functions and cannot capture.
struct Injection {
    PosixCalls real{};
    int calls = 0;
    int failAt = 0;  // the call that fails, counting from 1
    int error = 0;
    bool linksWork = true;  // false: a file system without links, where backups are copies
    Phase phase = Phase::Resolving;
    std::string failedCall;
    std::string failedName;  // the file the failing call named, where it names one
    Phase failedIn = Phase::Resolving;
    std::size_t shortWriteBytes = 0;  // for the short-write sweep
} gInjection;

bool isFolder(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// A name the store gave, as the cases name it: inside the data folder (the test's own folder,
// which the store is given by its full path), without that folder.
std::string_view inDataFolder(const char* name) {
    const std::string folder = std::filesystem::current_path().string() + "/";
    std::string_view inside(name);
    if (inside.starts_with(folder)) {
        inside.remove_prefix(folder.size());
    }
    return inside;
}

bool inBackups(const char* name) {
    return inDataFolder(name).starts_with(Backups::kFolderName + "/");
}

bool failsNow(const std::string& call, const char* name = "") {
    if (++gInjection.calls != gInjection.failAt) {
        return false;
    }
    gInjection.failedCall = call;
    gInjection.failedName = inDataFolder(name);
    gInjection.failedIn = gInjection.phase;
    errno = gInjection.error;
    return true;
}

void startInjection(int failAt, int error) {
    gInjection.calls = 0;
    gInjection.failAt = failAt;
    gInjection.error = error;
    gInjection.phase = Phase::Resolving;
    gInjection.failedCall.clear();
    gInjection.failedName.clear();
}

const PosixCalls kCountingCalls{
    .open =
        [](const char* name, int flags, mode_t mode) {
            const bool folder = (flags & O_DIRECTORY) != 0;
            if (!folder && gInjection.phase == Phase::Resolving) {
                gInjection.phase = Phase::Keeping;  // the old version is read for its backup
            }
            return failsNow(folder ? "folder open" : "open", name)
                       ? -1
                       : gInjection.real.open(name, flags, mode);
        },
    .mkstemp =
        [](char* pattern) {
            if (!inBackups(pattern)) {
                gInjection.phase = Phase::Writing;
            }
            return failsNow("mkstemp", pattern) ? -1 : gInjection.real.mkstemp(pattern);
        },
    .fchmod =
        [](int fd, mode_t mode) {
            return failsNow("fchmod") ? -1 : gInjection.real.fchmod(fd, mode);
        },
    .write = [](int fd, const void* buffer, size_t count) -> ssize_t {
        return failsNow("write") ? -1 : gInjection.real.write(fd, buffer, count);
    },
    .fsync =
        [](int fd) {
            return failsNow(isFolder(fd) ? "folder fsync" : "fsync") ? -1
                                                                     : gInjection.real.fsync(fd);
        },
    .close =
        [](int fd) {
            // A failing close still closes, as the kernel's does.
            const int result = gInjection.real.close(fd);
            return failsNow("close") ? -1 : result;
        },
    .rename =
        [](const char* from, const char* to) {
            if (failsNow("rename", to)) {
                return -1;
            }
            const int result = gInjection.real.rename(from, to);
            if (result == 0 && !inBackups(to)) {
                gInjection.phase = Phase::Replaced;
            }
            return result;
        },
    .renameNoReplace =
        [](const char* from, const char* to) {
            return failsNow("renameNoReplace") ? -1 : gInjection.real.renameNoReplace(from, to);
        },
    .link =
        [](const char* from, const char* to) {
            if (failsNow("link", to)) {
                return -1;
            }
            if (!gInjection.linksWork) {
                errno = EXDEV;
                return -1;
            }
            return gInjection.real.link(from, to);
        },
    .unlink =
        [](const char* name) {
            return failsNow("unlink", name) ? -1 : gInjection.real.unlink(name);
        },
    .lstat =
        [](const char* name, struct stat* status) {
            return failsNow("lstat", name) ? -1 : gInjection.real.lstat(name, status);
        },
    .stat =
        [](const char* name, struct stat* status) {
            return failsNow("stat", name) ? -1 : gInjection.real.stat(name, status);
        },
    .readlink = [](const char* name, char* buffer, size_t size) -> ssize_t {
        return failsNow("readlink", name) ? -1 : gInjection.real.readlink(name, buffer, size);
    },
    .flock =
        [](int fd, int operation) {
            return failsNow("flock") ? -1 : gInjection.real.flock(fd, operation);
        },
    .faccessat =
        [](int folderFd, const char* name, int mode, int flags) {
            return failsNow("faccessat") ? -1
                                         : gInjection.real.faccessat(folderFd, name, mode, flags);
        },
    .mkdir =
        [](const char* name, mode_t mode) {
            return failsNow("mkdir", name) ? -1 : gInjection.real.mkdir(name, mode);
        },
    .opendir = [](const char* name) -> DIR* {
        return failsNow("opendir", name) ? nullptr : gInjection.real.opendir(name);
    },
    .readdir = [](DIR * folder) -> struct dirent* {return failsNow("readdir")
                                                              ? nullptr
                                                              : gInjection.real.readdir(folder);
}  // namespace
,
    .closedir =
        [](DIR* folder) {
            // As close: the listing is gone whatever it says.
            const int result = gInjection.real.closedir(folder);
            return failsNow("closedir") ? -1 : result;
        },
    .clockGettime = [](clockid_t clock, struct timespec* now) {
        return failsNow("clock_gettime") ? -1 : gInjection.real.clockGettime(clock, now);
    },
};  // namespace kagirio::store

// Writes the first bytes asked for, then finds the disk full.
ssize_t writeShortThenFail(int fd, const void* buffer, size_t count) {
    if (gInjection.calls++ == 0) {
        return gInjection.real.write(fd, buffer, std::min(count, gInjection.shortWriteBytes));
    }
    errno = ENOSPC;
    return -1;
}

struct Outcome {
    std::string message;  // %s: the file's name; "" when the save went through
    bool newContent;      // only a failed flush of the folder comes after the rename
};

// What the writer's own calls report.
const std::map<std::string, Outcome> kOutcomes = {
    {"lstat", {kCannotCreate, false}},   {"readlink", {kCannotCreate, false}},
    {"mkstemp", {kCannotCreate, false}}, {"fchmod", {kCannotCreate, false}},
    {"write", {kWriteFailed, false}},    {"fsync", {kWriteFailed, false}},
    {"close", {kWriteFailed, false}},    {"rename", {kCannotCreate, false}},
};

// After the rename only the folder's flush is left: the new content is in place, and the
// message says so, with the reason.
bool flushesTheFolder(const std::string& call) {
    return call == "folder open" || call == "folder fsync";
}

// Why the folder's flush failed, for the errors the sweep injects: the platform's words where
// the user cannot act on the error.
const std::map<int, std::string> kFlushReasons = {
    {ENOSPC, "ディスクに空きがありません"},
    {EIO, "Input/output error"},
    {EACCES, "Permission denied"},
};

Outcome notFlushed() {
    return {"ファイル %s は書き込みましたが、フォルダーへの記録をディスクに確定できませんでした（" +
                kFlushReasons.at(gInjection.error) + "）。",
            true};
}

// Why a backup could not be made, for the errors the sweep injects.
const std::map<int, std::string> kBackupReasons = {
    {ENOSPC, "ディスクに空きがありません"},
    {EIO, "Input/output error"},
    {EACCES, "権限がありません"},
};

// What the user must see, and what the file must hold, after the injected failure.
Outcome expectedOutcome() {
    const std::string& call = gInjection.failedCall;
    switch (gInjection.failedIn) {
        case Phase::Resolving:
        case Phase::Writing:
            return flushesTheFolder(call) ? notFlushed() : kOutcomes.at(call);
        case Phase::Keeping:
            // No second name, or no word on the file's owner and mode: a copy is made instead;
            // a listing that will not close was read all the same.
            // A clock that fails still names the backup.
            if (call == "link" || call == "closedir" || call == "clock_gettime" ||
                (call == "lstat" && !inBackups(gInjection.failedName.c_str()) &&
                 gInjection.failedName != Backups::kFolderName)) {
                return {"", true};
            }
            return {"バックアップを作成できません（backups: " +
                        kBackupReasons.at(gInjection.error) + "）",
                    false};
        case Phase::Replaced:
            // The old backups beyond ten go at a later save when they cannot go now.
            if (flushesTheFolder(call)) {
                return notFlushed();
            }
            return {"", true};
    }
    return {};
}

// One of the two files the program writes, with a way to save new content over old.
struct Target {
    std::string name;
    std::function<void()> writeOld;  // the old content, written without faults
    std::function<void()> save;      // the save under test; may throw
    std::function<bool()> holdsNew;  // the file opens and holds the new content
};

using Backed = std::map<std::string, std::string>;  // the backups' names and contents

class SaveFaultTest : public testing::TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        gInjection = Injection{};
        gInjection.real = faults_.real();
        std::filesystem::create_directory("vault");
    }

    // oldVersion: the version of the file the save replaces (the first one held no history).
    Target entryFile(std::uint32_t oldVersion = sealed::kVersion) {
        EntryStore oldStore;
        oldStore.appendEntry(Entry{"bank", "*", "me", "1234"});
        EntryFile oldFile = testing::unlockedEntryFile(folder(), "master");
        oldFile.save(oldStore);
        if (oldVersion == sealed::kTextOnlyVersion) {
            writeFile(EntryFile::kFileName,
                      sealed::seal(testing::textOf(oldStore), *oldFile.key(), oldVersion));
        }
        const std::string oldBytes = readFile(EntryFile::kFileName);
        auto file = std::make_shared<EntryFile>(testing::unlockedEntryFile(folder(), "master"));
        auto newStore = std::make_shared<EntryStore>();
        newStore->appendEntry(Entry{"mail", "https://mail.test/", "me", "secret"});
        return Target{
            EntryFile::kFileName,
            [oldBytes] { writeFile(EntryFile::kFileName, oldBytes); },
            [file, newStore] { file->save(*newStore); },
            [newStore, folder = folder()] {
                EntryStore loaded;
                testing::loadFromDisk(testing::unlockedEntryFile(folder, "master"), loaded);
                return testing::textOf(loaded) == testing::textOf(*newStore) &&
                       loaded.histories() == newStore->histories();
            },
        };
    }

    Target passwordFile() {
        auto file = std::make_shared<PasswordFile>(folder());
        file->storeRecord(PasswordFile::makeRecord("old password", KdfParams::cheapest()));
        const std::string oldBytes = readFile(PasswordFile::kFileName);
        return Target{
            PasswordFile::kFileName,
            [oldBytes] { writeFile(PasswordFile::kFileName, oldBytes); },
            [file] {
                file->storeRecord(PasswordFile::makeRecord("new password", KdfParams::cheapest()));
            },
            [folder = folder()] {
                PasswordFile reader(folder);
                reader.load();
                return reader.passwordCheck()("new password");
            },
        };
    }

    // The target's name as a link into vault/, or the file itself. The backups as a save finds
    // them: none yet beside a link (the folder is made), ten of an earlier time beside the file,
    // made as the program makes them (the oldest must go).
    static void lay(const Target& target, bool asLink) {
        std::filesystem::remove(target.name);
        if (asLink) {
            std::filesystem::create_symlink("vault/" + target.name, target.name);
        }
        target.writeOld();
        ::chmod(target.name.c_str(), 0600);  // as the program leaves its files
        std::filesystem::remove_all(Backups::kFolderName);
        if (!asLink) {
            std::filesystem::create_directories(testing::ownBackups());
            const std::string earlier = readFile(target.name);
            for (std::size_t i = 0; i < Backups::kKept; ++i) {
                const std::string name = (testing::ownBackups() /
                                          ("data-20000101-000000-00" + std::to_string(i) + ".dat"))
                                             .string();
                writeFile(name, earlier);
                ::chmod(name.c_str(), 0600);
            }
        }
    }

    static Backed backupsNow() {
        Backed backups;
        if (std::filesystem::exists(testing::ownBackups())) {
            for (const auto& item : std::filesystem::directory_iterator(testing::ownBackups())) {
                backups[item.path().filename().string()] = readFile(item.path().string());
            }
        }
        return backups;
    }

    // A save that went through made one backup, of the old content, and let go of the oldest
    // beyond ten where it could; any other left the backups as they were.
    static void expectBackups(const Target& target, const Backed& before, const std::string& old,
                              bool saved, const std::string& failed = "") {
        const Backed after = backupsNow();
        if (!saved || target.name != EntryFile::kFileName) {
            EXPECT_EQ(after, before) << failed;
            return;
        }
        std::vector<std::string> made;
        for (const auto& [name, bytes] : after) {
            if (!before.contains(name)) {
                made.push_back(name);
                EXPECT_EQ(bytes, old) << name;
            }
        }
        EXPECT_EQ(made.size(), 1u);
        EXPECT_LE(after.size(), Backups::kKept + 1);
    }

    // Nothing beside the file nor beside the link's target but the files the test laid, and
    // nothing in the backups but backups: a temporary file left behind shows, whatever it is
    // called.
    static void expectNoTemporaryFile() {
        const std::pair<std::string, std::set<std::string>> folders[] = {
            {".", {EntryFile::kFileName, PasswordFile::kFileName, "vault", Backups::kFolderName}},
            {"vault", {EntryFile::kFileName, PasswordFile::kFileName}},
        };
        for (const auto& [folder, laid] : folders) {
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                const std::string name = item.path().filename().string();
                EXPECT_TRUE(laid.contains(name)) << folder << "/" << name;
            }
        }
        for (const auto& [name, bytes] : backupsNow()) {
            EXPECT_TRUE(Backups::isBackupName(name)) << name;
        }
        if (std::filesystem::exists(Backups::kFolderName)) {
            for (const auto& item : std::filesystem::directory_iterator(Backups::kFolderName)) {
                EXPECT_EQ(item.path(), testing::ownBackups()) << item.path();
            }
        }
    }

    static std::string shown(const std::string& message, const std::string& name) {
        const std::size_t at = message.find("%s");
        return at == std::string::npos ? message : std::string(message).replace(at, 2, name);
    }

    testing::PosixFaults faults_;
};

// Runs the save with the table in place; the error it threw, or "" when it went through.
std::string saveUnder(const PosixCalls& calls, const Target& target) {
    posixCalls() = calls;
    std::string error;
    try {
        target.save();
    } catch (const StoreError& failure) {
        error = failure.what();
    }
    posixCalls() = gInjection.real;
    return error;
}

TEST_F(SaveFaultTest, EveryFailingCallOfASaveLeavesAWholeFile) {
    struct Sweep {
        Target target;
        bool linksWork;  // false: backups are copies, as on a file system without links
    };
    const Sweep sweeps[] = {{entryFile(), true},
                            {entryFile(), false},
                            {entryFile(sealed::kTextOnlyVersion), true},
                            {passwordFile(), true}};
    int injected = 0;
    for (const Sweep& sweep : sweeps) {
        const Target& target = sweep.target;
        gInjection.linksWork = sweep.linksWork;
        for (const bool asLink : {false, true}) {
            for (const int error : {ENOSPC, EIO, EACCES}) {
                for (int failAt = 1;; ++failAt) {
                    const std::string context =
                        target.name + (sweep.linksWork ? "" : " without links") +
                        (asLink ? " as a link" : "") + ", errno " + std::to_string(error) +
                        ", call " + std::to_string(failAt);
                    SCOPED_TRACE(context);
                    lay(target, asLink);
                    const std::string old = readFile(target.name);
                    const Backed backups = backupsNow();
                    startInjection(failAt, error);
                    const std::string message = saveUnder(kCountingCalls, target);
                    expectNoTemporaryFile();
                    EXPECT_EQ(std::filesystem::is_symlink(target.name), asLink);
                    if (gInjection.failedCall.empty()) {  // past the last call: it saved
                        EXPECT_EQ(message, "");
                        EXPECT_TRUE(target.holdsNew());
                        expectBackups(target, backups, old, true);
                        break;
                    }
                    ++injected;
                    const std::string failed = gInjection.failedCall + " " + gInjection.failedName;
                    const Outcome outcome = expectedOutcome();
                    EXPECT_EQ(message, shown(outcome.message, target.name)) << failed;
                    if (outcome.newContent) {
                        EXPECT_TRUE(target.holdsNew()) << failed;
                    } else {
                        EXPECT_EQ(readFile(target.name), old) << failed;
                    }
                    expectBackups(target, backups, old, outcome.newContent, failed);
                }
            }
        }
    }
    std::cout << "[ figures  ] " << injected << " failing calls injected, each survived\n";
}

// A change of the book is kept only once its save went through: whichever call fails, the
// entries in memory stay as they were, the report says what was not saved, and the next save
// writes exactly what memory holds. An import's save appends all of its entries or none.
TEST_F(SaveFaultTest, EveryFailingCallOfABookChangeLeavesTheEntriesAsTheyWere) {
    struct Change {
        const char* name;
        std::vector<Entry> added;  // one entry by the editor, several at once by an import
        const char* notSaved;
    };
    const Change changes[] = {
        {"an addition", {{"new", "*", "*", "2"}}, "\n追加は保存されていません。"},
        {"an import",
         {{"read 1", "*", "me", "a"}, {"read 2", "*", "me", "b"}, {"read 3", "*", "me", "c"}},
         "\n読み込みは保存されていません。"},
    };
    testing::writePasswordFile(folder(), "");
    testing::unlockedEntryFile(folder(), "").save(EntryStore());
    for (const Change& change : changes) {
        Lines changed = {"kept"};
        for (const Entry& entry : change.added) {
            changed.push_back(entry.title);
        }
        Lines changedLater = changed;
        changedLater.push_back("later");
        int injected = 0;
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(std::string(change.name) + ", call " + std::to_string(failAt));
            Book book(folder(), KdfParams::cheapest());
            std::string notice;
            book.setNotDurableReport(
                [&notice](const Report& report) { notice = describe(report, Language::Japanese); });
            book.readPasswordFile();
            ASSERT_TRUE(book.unlock(book.trial(Secret()).run()).opened);
            book.add({"kept", "*", "*", "1"});
            startInjection(failAt, ENOSPC);
            posixCalls() = kCountingCalls;
            std::string message;
            try {
                if (change.added.size() == 1) {
                    book.add(change.added.front());
                } else {
                    book.add(std::span<const Entry>(change.added));
                }
            } catch (const StoreError& failure) {
                message = failure.what();
            }
            posixCalls() = gInjection.real;
            if (gInjection.failedCall.empty()) {
                EXPECT_EQ(book.titles(), changed);
                book.removeAll();  // the next change starts from an empty book again
                break;
            }
            // A step that lets the save go through (a copy for a link), or the folder's flush
            // after the rename, which is told: the change is made, and the next save builds on
            // it.
            if (message.empty()) {
                EXPECT_EQ(book.titles(), changed) << gInjection.failedCall;
                EXPECT_EQ(notice,
                          flushesTheFolder(gInjection.failedCall)
                              ? "ファイル data.dat は書き込みましたが、フォルダーへの記録をディスク"
                                "に確定できませんでした（ディスクに空きがありません）。\n"
                                "変更は保存しましたが、停電などで電源が切れると失われるおそれが"
                                "あります。"
                              : "")
                    << gInjection.failedCall;
                book.add({"later", "*", "*", "3"});
                EntryStore stored;
                testing::loadFromDisk(testing::unlockedEntryFile(folder(), ""), stored);
                EXPECT_EQ(stored.titles(), changedLater) << gInjection.failedCall;
                book.removeAll();
                continue;
            }
            ++injected;
            // Never "not saved" for what data.dat holds.
            EXPECT_FALSE(flushesTheFolder(gInjection.failedCall)) << message;
            EXPECT_TRUE(message.ends_with(change.notSaved)) << message;
            EXPECT_EQ(book.titles(), Lines{"kept"}) << gInjection.failedCall;
            book.add({"later", "*", "*", "3"});
            EntryStore stored;
            testing::loadFromDisk(testing::unlockedEntryFile(folder(), ""), stored);
            EXPECT_EQ(stored.titles(), (Lines{"kept", "later"})) << gInjection.failedCall;
            book.removeAll();
        }
        EXPECT_GT(injected, 5);
    }
}

TEST_F(SaveFaultTest, AWriteThatStopsShortAtAnyByteLeavesTheOldFile) {
    int injected = 0;
    for (const Target& target : {entryFile(), passwordFile()}) {
        SCOPED_TRACE(target.name);
        lay(target, false);
        const std::string old = readFile(target.name);
        target.save();  // how long the new content is
        const std::size_t newSize = readFile(target.name).size();
        PosixCalls shortWrite = gInjection.real;
        shortWrite.write = writeShortThenFail;
        for (std::size_t bytes = 0; bytes < newSize; ++bytes) {
            lay(target, false);
            gInjection.calls = 0;
            gInjection.shortWriteBytes = bytes;
            EXPECT_EQ(saveUnder(shortWrite, target), kWriteFailed) << bytes;
            EXPECT_EQ(readFile(target.name), old) << bytes;
            expectNoTemporaryFile();
            ++injected;
        }
    }
    std::cout << "[ figures  ] " << injected << " short writes injected, each survived\n";
}

// A save that fails and then cannot remove its temporary file either (the disk went away, say)
// leaves that file behind, for every failing call; the next start, holding the folder, must
// recognise it as ours and remove it, so the folder ends as it was.
TEST_F(SaveFaultTest, WhatAFailedSaveCannotRemoveTheNextStartDoes) {
    PosixCalls noCleanUp = kCountingCalls;
    noCleanUp.unlink = testing::failWithNoSpace<const char*>;
    std::size_t removed = 0;
    for (const Target& target : {entryFile(), passwordFile()}) {
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(target.name + ", call " + std::to_string(failAt));
            lay(target, false);
            const std::string old = readFile(target.name);
            startInjection(failAt, EIO);
            saveUnder(noCleanUp, target);
            if (gInjection.failedCall.empty()) {
                break;
            }
            {
                const FolderLock lock(folder());
                ASSERT_TRUE(lock.held());
                removed += files::removeLeftovers(lock, folder().string(),
                                                  {EntryFile::kFileName, PasswordFile::kFileName});
            }
            std::filesystem::remove(FolderLock::kFileName);
            expectNoTemporaryFile();
            if (!expectedOutcome().newContent) {
                EXPECT_EQ(readFile(target.name), old) << gInjection.failedCall;
            }
        }
    }
    EXPECT_GT(removed, 0u);  // the sweep did leave files behind
}

// What data.dat holds after a merge or a save that merged first.
std::string heldBy(const testing::OutsideVersions& versions, const testing::Fields& onDisk) {
    return onDisk == versions.theirFields              ? "theirs"
           : onDisk == versions.merged                 ? "merged"
           : onDisk == versions.mergedAdded            ? "merged and added"
           : onDisk == versions.mergedWithoutCopy      ? "merged without the copy"
           : onDisk == versions.mergedWithoutCopyAdded ? "merged without the copy, and added"
                                                       : "neither";
}

// Whether the report tells of a failed write of data.dat itself.
bool tellsDataNotWritten(const std::optional<Report>& report) {
    if (!report) {
        return false;
    }
    const std::string text = describe(*report, Language::Japanese);
    return text.find("ファイル " + EntryFile::kFileName + " を作成できません") !=
               std::string::npos ||
           text.find(kWriteFailed) != std::string::npos;
}

TEST_F(SaveFaultTest, EveryFailingCallOfAMergeSaveLeavesTheOldFileOrTheMergedOne) {
    const testing::OutsideVersions versions = testing::makeOutsideVersions(folder() / "made");
    ASSERT_FALSE(HasFailure());
    const std::filesystem::path bookFolder = folder() / "book";
    int injected = 0;
    for (const bool bySave : {false, true}) {
        for (const int error : {ENOSPC, EIO}) {
            for (int failAt = 1;; ++failAt) {
                SCOPED_TRACE(std::string(bySave ? "a save that merges first" : "a merge") +
                             ", errno " + std::to_string(error) + ", call " +
                             std::to_string(failAt));
                versions.layBefore(bookFolder);
                std::unique_ptr<Book> book = testing::bookLoggedIn(bookFolder);
                ASSERT_TRUE(book);
                std::optional<OutsideNews> told;
                book->setOutsideNews([&told](const OutsideNews& news) { told = news; });
                versions.arrive(bookFolder, true);
                startInjection(failAt, error);
                posixCalls() = kCountingCalls;
                std::string message;
                try {
                    if (bySave) {
                        book->add(testing::kAddedHere);
                    } else {
                        told = book->mergeOutside();
                    }
                } catch (const StoreError& failure) {
                    message = failure.what();
                }
                posixCalls() = gInjection.real;
                const std::string failed = gInjection.failedCall + " " + gInjection.failedName;

                const std::string held = heldBy(versions, testing::fieldsOnDisk(bookFolder));
                const bool added = held.ends_with("added");
                const bool withoutCopy = held.starts_with("merged without the copy");
                EXPECT_TRUE(held != "neither" && (bySave || !added)) << held << ", " << failed;
                const testing::CopyPlaces copy = testing::placesOfCopy(bookFolder, versions.copy);
                EXPECT_EQ(copy.damaged, 0) << failed;
                EXPECT_EQ(copy.beside + copy.inBackups, 1) << failed;
                // The copy holds the third machine's change until data.dat does.
                if (held == "theirs" || withoutCopy) {
                    EXPECT_EQ(copy.beside, 1) << held << ", " << failed;
                }
                // What the user hears matches what data.dat holds: the change is told as not
                // saved exactly when it is not, and a failed write only when data.dat does not
                // hold the merge. (A copy left out is looked at again by the next look.)
                EXPECT_EQ(message.empty(), !bySave || added) << message << failed;
                if (!message.empty()) {
                    EXPECT_TRUE(message.ends_with("\n追加は保存されていません。")) << message;
                }
                if (held != "theirs" && told) {
                    EXPECT_FALSE(tellsDataNotWritten(told->problems))
                        << describe(*told->problems, Language::Japanese) << "\n"
                        << failed;
                }
                if (gInjection.failedCall.empty()) {
                    EXPECT_EQ(held, bySave ? "merged and added" : "merged");
                    EXPECT_EQ(copy.inBackups, 1);
                    break;
                }
                ++injected;

                // Nothing is lost: the next look of this run saves the merge, and the next
                // login has every copy merged and in the backups.
                book->mergeOutside();
                const std::string later = heldBy(versions, testing::fieldsOnDisk(bookFolder));
                EXPECT_TRUE(later != "theirs" && later != "neither") << later << ", " << failed;
                book.reset();
                book = testing::bookLoggedIn(bookFolder);
                const std::string settledHeld = heldBy(versions, testing::fieldsOnDisk(bookFolder));
                EXPECT_TRUE(settledHeld == "merged" || (added && settledHeld == "merged and added"))
                    << settledHeld << ", " << failed;
                const testing::CopyPlaces settled =
                    testing::placesOfCopy(bookFolder, versions.copy);
                EXPECT_EQ(settled.beside, 0) << failed;
                EXPECT_EQ(settled.inBackups, 1) << failed;
            }
        }
    }
    std::cout << "[ figures  ] " << injected
              << " failing calls injected into merges and saves that merge first, each survived\n";
}

}  // namespace
}  // namespace kagirio::store
