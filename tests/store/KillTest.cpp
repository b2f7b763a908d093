// A save killed at any moment, as by a crash or a power cut of the process: another process
// saves data.dat in a loop and is killed with SIGKILL at random moments (fixed seed). The file
// must always open and hold one of the stores saved, never a mix, every backup too, and what the
// killed saves left must go with the removal of leftovers.
//
// A change of master password killed at every file call it makes, and at random moments in a
// loop of changes: afterwards exactly one of the old and the new password opens every entry
// (through the book's login, which makes task.dat follow), the other opens none and saves
// nothing, no third password gets in, and every backup opens under one of the two.
//
// An import, killed at every file call of its save: data.dat holds none of it or all of it.
//
// A save that merges what other machines put in the folder, killed at every file call it
// makes: data.dat holds the version in place before it, the merge, or the merge and the change
// the save was for; the conflict copy stays whole beside data.dat until data.dat holds what
// it brought; and the next login brings everything in.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "OutsideReader.h"
#include "OutsideVersions.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Backups.h"
#include "store/Book.h"
#include "store/EntryFile.h"
#include "store/FileSystem.h"
#include "store/FolderLock.h"
#include "store/PasswordFile.h"
#include "store/PosixCalls.h"
#include "store/StoreError.h"

namespace kagirio::store {
namespace {

constexpr int kKills = 60;
constexpr int kLongestWaitMicroseconds = 30000;

// Stores of different sizes, so a file made of two of them could not pass for either.
std::vector<EntryStore> savedStores() {
    std::vector<EntryStore> stores(4);
    const int sizes[] = {0, 1, 300, 3000};
    for (std::size_t i = 0; i < stores.size(); ++i) {
        for (int k = 0; k < sizes[i]; ++k) {
            const std::string n = std::to_string(i) + "-" + std::to_string(k);
            stores[i].appendEntry(Entry{"title " + n, "https://" + n + ".test/", "me", "pw " + n});
        }
    }
    return stores;
}

EntryFile unlocked() {
    return testing::unlockedEntryFile(std::filesystem::current_path(), "master");
}

// The child: saves the stores in turn until it is killed. It never returns to the test.
[[noreturn]] void saveForever(const std::vector<EntryStore>& stores) {
    try {
        EntryFile file = unlocked();
        for (std::size_t i = 1;; ++i) {
            file.save(stores[i % stores.size()]);
        }
    } catch (...) {
        ::_exit(1);
    }
}

class KillTest : public testing::TempFolder {
  protected:
    // Every file in this machine's backups folder is a whole backup: it opens, from the file
    // format alone, under one of the passwords, to a text that holds.
    static void expectWholeBackups(const std::vector<std::string>& passwords,
                                   const std::function<bool(const std::string&)>& holds) {
        if (!std::filesystem::exists(testing::ownBackups())) {
            return;
        }
        for (const auto& item : std::filesystem::directory_iterator(testing::ownBackups())) {
            const std::string name = item.path().filename().string();
            EXPECT_TRUE(Backups::isBackupName(name)) << name;
            const std::string bytes = readFile(item.path().string());
            bool opens = false;
            for (const std::string& password : passwords) {
                const auto text = testing::openLikeAnOutsideTool(bytes, password);
                opens = opens || (text && holds(*text));
            }
            EXPECT_TRUE(opens) << name;
        }
    }
};

TEST_F(KillTest, ASaveKilledAtAnyMomentLeavesOneWholeStore) {
    const std::vector<EntryStore> stores = savedStores();
    unlocked().save(stores[0]);
    std::mt19937 random(8);
    std::size_t leftovers = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            saveForever(stores);
        }
        ::usleep(static_cast<useconds_t>(random() % kLongestWaitMicroseconds));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself";

        EntryFile file = unlocked();
        EntryStore loaded;
        testing::loadFromDisk(file, loaded);
        EXPECT_TRUE(std::any_of(stores.begin(), stores.end(), [&](const EntryStore& saved) {
            return testing::textOf(saved) == testing::textOf(loaded);
        }));

        const FolderLock lock(folder());
        leftovers += files::removeLeftovers(lock, folder().string(), {EntryFile::kFileName});
        std::set<std::string> names = folderNames();
        names.erase(Backups::kFolderName);
        EXPECT_EQ(names, (std::set<std::string>{EntryFile::kFileName, FolderLock::kFileName}));
        expectWholeBackups({"master"}, [&](const std::string& text) {
            return std::any_of(stores.begin(), stores.end(), [&](const EntryStore& saved) {
                return testing::textOf(saved) == text;
            });
        });
    }
    std::cout << "[ figures  ] " << kKills << " saves killed, " << leftovers
              << " temporary files left by them and removed\n";
}

// The change of master password in a child process, killed with SIGKILL.
namespace change {

const std::string kFirst = "first password";
const std::string kSecond = "二番目";
const Lines kTitles = {"Mail", "銀行", "Shop"};

// The table the child runs under: every file call counts, and the one numbered gKillAt is
// never made, the process being killed just before it.
int gCalls = 0;
int gKillAt = 0;
PosixCalls gReal{};

void countOrDie() {
    if (++gCalls == gKillAt) {
        ::raise(SIGKILL);
    }
}

const PosixCalls kDyingCalls{
    .open = [](const char* n, int f, mode_t m) { return countOrDie(), gReal.open(n, f, m); },
    .mkstemp = [](char* p) { return countOrDie(), gReal.mkstemp(p); },
    .fchmod = [](int fd, mode_t m) { return countOrDie(), gReal.fchmod(fd, m); },
    .write = [](int fd, const void* b, size_t c) { return countOrDie(), gReal.write(fd, b, c); },
    .fsync = [](int fd) { return countOrDie(), gReal.fsync(fd); },
    .close = [](int fd) { return countOrDie(), gReal.close(fd); },
    .rename = [](const char* f, const char* t) { return countOrDie(), gReal.rename(f, t); },
    .renameNoReplace = [](const char* f,
                          const char* t) { return countOrDie(), gReal.renameNoReplace(f, t); },
    .link = [](const char* f, const char* t) { return countOrDie(), gReal.link(f, t); },
    .unlink = [](const char* n) { return countOrDie(), gReal.unlink(n); },
    .lstat = [](const char* n, struct stat* s) { return countOrDie(), gReal.lstat(n, s); },
    .stat = [](const char* n, struct stat* s) { return countOrDie(), gReal.stat(n, s); },
    .readlink = [](const char* n, char* b,
                   size_t s) { return countOrDie(), gReal.readlink(n, b, s); },
    .flock = [](int fd, int o) { return countOrDie(), gReal.flock(fd, o); },
    .faccessat = [](int d, const char* n, int m,
                    int f) { return countOrDie(), gReal.faccessat(d, n, m, f); },
    .mkdir = [](const char* n, mode_t m) { return countOrDie(), gReal.mkdir(n, m); },
    .opendir = [](const char* n) { return countOrDie(), gReal.opendir(n); },
    .readdir = [](DIR* d) { return countOrDie(), gReal.readdir(d); },
    .closedir = [](DIR* d) { return countOrDie(), gReal.closedir(d); },
    .clockGettime = [](clockid_t c,
                       struct timespec* t) { return countOrDie(), gReal.clockGettime(c, t); },
};

std::unique_ptr<Book> loggedIn(const std::string& password, LoginOutcome* outcome = nullptr) {
    auto book = std::make_unique<Book>(std::filesystem::current_path(), KdfParams::cheapest());
    book->readPasswordFile();
    LoginOutcome found = book->unlock(book->trial(Secret(std::string(password))).run());
    if (!found.opened) {
        return nullptr;
    }
    if (outcome != nullptr) {
        *outcome = std::move(found);
    }
    return book;
}

// The child: logs in with `from` and changes the master password to `to`, then back, and so
// on (once when `once`). It never returns to the test: 0 when all went through.
[[noreturn]] void changeInChild(std::string from, std::string to, bool once) {
    try {
        gReal = posixCalls();
        LoginOutcome outcome;
        std::unique_ptr<Book> book = loggedIn(from, &outcome);
        if (outcome.loading.failure) {
            std::rethrow_exception(outcome.loading.failure);
        }
        for (;;) {
            PasswordChangeVerdict verdict =
                book->passwordChangeWork(Secret(std::string(from)), Secret(std::string(to)))();
            posixCalls() = kDyingCalls;
            if (!book->changePassword(std::move(verdict))) {
                ::_exit(2);
            }
            posixCalls() = gReal;
            if (once) {
                ::_exit(0);
            }
            std::swap(from, to);
        }
    } catch (...) {
        ::_exit(1);
    }
}

// What a killed change left, seen through the book's login: the password that opens every
// entry (task.dat then follows it). The other gets at no entry and saves nothing, a third
// does not get in at all.
std::string passwordThatOpens() {
    {
        Book book(std::filesystem::current_path(), KdfParams::cheapest());
        book.readPasswordFile();
        EXPECT_FALSE(book.trial(Secret(std::string("neither"))).run().right);
    }
    std::string opener;
    for (const std::string& password : {kFirst, kSecond}) {
        LoginOutcome outcome;
        std::unique_ptr<Book> book = loggedIn(password, &outcome);
        if (!book) {
            continue;
        }
        if (outcome.loading.failure) {
            EXPECT_THROW(std::rethrow_exception(outcome.loading.failure), StoreError) << password;
            EXPECT_THROW(book->add({"x", "*", "*", "y"}), StoreError) << password;
            continue;
        }
        EXPECT_EQ(book->titles(), kTitles) << password;
        EXPECT_EQ(opener, "") << "both open";
        opener = password;
        if (outcome.followUp.needed()) {
            outcome.followUp.finish(outcome.followUp.check());
        }
    }
    EXPECT_NE(opener, "") << "neither opens";
    PasswordFile file(std::filesystem::current_path());
    file.load();
    EXPECT_TRUE(file.passwordCheck()(opener)) << "task.dat does not follow " << opener;
    return opener;
}

}  // namespace change

class ChangeKillTest : public KillTest {
  protected:
    void SetUp() override {
        KillTest::SetUp();
        lay(change::kFirst);
    }

    static EntryStore stored() {
        EntryStore store;
        for (const std::string& title : change::kTitles) {
            store.appendEntry({title, "*", "me", "pw of " + title});
        }
        return store;
    }

    void lay(const std::string& password) {
        testing::writePasswordFile(folder(), password);
        testing::unlockedEntryFile(folder(), password).save(stored());
    }

    // Waits for the child; true when it was killed.
    static bool killed(pid_t child) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
            return true;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return false;
    }

    // Nothing left behind, and every backup whole, holding the entries laid (or, when given,
    // one of the lists of titles a backup may hold).
    void expectWholeState(const std::vector<Lines>& backedTitles = {}) {
        std::set<std::string> names = folderNames();
        for (const std::string& name : {EntryFile::kFileName, PasswordFile::kFileName,
                                        FolderLock::kFileName, Backups::kFolderName}) {
            names.erase(name);
        }
        EXPECT_EQ(names, std::set<std::string>()) << "left behind";
        const std::string entries = testing::textOf(stored());
        expectWholeBackups({change::kFirst, change::kSecond}, [&](const std::string& text) {
            if (backedTitles.empty()) {
                return text == entries;
            }
            EntryStore backed;
            backed.setText(text);
            return std::find(backedTitles.begin(), backedTitles.end(), backed.titles()) !=
                   backedTitles.end();
        });
    }
};

TEST_F(ChangeKillTest, AChangeKilledAtEveryFileCallLeavesOneOfTheTwoPasswords) {
    int kills = 0;
    std::map<std::string, int> opened;  // which password opened after a kill, how often
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at call " + std::to_string(killAt));
        lay(change::kFirst);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            change::gKillAt = killAt;
            change::changeInChild(change::kFirst, change::kSecond, true);
        }
        const bool wasKilled = killed(child);
        const std::string opener = change::passwordThatOpens();
        expectWholeState();
        if (!wasKilled) {
            EXPECT_EQ(opener, change::kSecond);
            break;
        }
        ++kills;
        ++opened[opener];
    }
    // Killed before data.dat was replaced, the old password holds; after, the new one.
    EXPECT_GT(opened[change::kFirst], 0);
    EXPECT_GT(opened[change::kSecond], 0);
    std::cout << "[ figures  ] a change of master password killed at each of its " << kills
              << " file calls: the old password held after " << opened[change::kFirst]
              << ", the new one after " << opened[change::kSecond] << "\n";
}

TEST_F(ChangeKillTest, ChangesKilledAtRandomMomentsLeaveOneOfTheTwoPasswords) {
    std::mt19937 random(14);
    std::string current = change::kFirst;
    int changed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string other = current == change::kFirst ? change::kSecond : change::kFirst;
            change::changeInChild(current, other, false);
        }
        ::usleep(static_cast<useconds_t>(random() % kLongestWaitMicroseconds));
        ::kill(child, SIGKILL);
        ASSERT_TRUE(killed(child)) << "the changing process stopped by itself";
        const std::string opener = change::passwordThatOpens();
        changed += opener != current;
        current = opener;
        expectWholeState();
    }
    std::cout << "[ figures  ] " << kKills << " loops of changes killed; the password had changed "
              << changed << " times between kills\n";
}

// An import in a child process: the entries a file brought appended in one save, killed
// with SIGKILL at every file call of that save.
namespace importing {

std::vector<Entry> readFromAFile() {
    std::vector<Entry> read;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        read.push_back({"read " + n, "https://" + n + ".test/", "me", "pw " + n});
    }
    return read;
}

// The child: logs in and imports. It never returns to the test: 0 when all went through.
[[noreturn]] void importInChild(const std::vector<Entry>& read) {
    try {
        change::gReal = posixCalls();
        std::unique_ptr<Book> book = change::loggedIn(change::kFirst);
        if (!book) {
            ::_exit(2);
        }
        posixCalls() = change::kDyingCalls;
        book->add(std::span<const Entry>(read));
        posixCalls() = change::gReal;
        ::_exit(0);
    } catch (...) {
        ::_exit(1);
    }
}

}  // namespace importing

class ImportKillTest : public ChangeKillTest {};

// data.dat holds the entries before the import or all of them with every entry it brought,
// never a part; nothing is left behind and every backup is whole.
TEST_F(ImportKillTest, AnImportKilledAtEveryFileCallLeavesAllOfItOrNone) {
    const std::vector<Entry> read = importing::readFromAFile();
    const Lines before = change::kTitles;
    Lines after = before;
    for (const Entry& entry : read) {
        after.push_back(entry.title);
    }
    std::map<bool, int> left;  // whether data.dat held the import after a kill, how often
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE("killed at call " + std::to_string(killAt));
        lay(change::kFirst);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            change::gKillAt = killAt;
            importing::importInChild(read);
        }
        const bool wasKilled = killed(child);
        Lines titles;
        std::string lastPassword;
        {
            const std::unique_ptr<Book> book = change::loggedIn(change::kFirst);
            ASSERT_TRUE(book);
            titles = book->titles();
            lastPassword = book->entries().back().password;
        }
        EXPECT_TRUE(titles == before || titles == after) << titles.size() << " entries";
        EXPECT_EQ(lastPassword, titles == after ? "pw 299" : "pw of Shop");
        expectWholeState({before, after});
        if (!wasKilled) {
            EXPECT_EQ(titles, after);
            break;
        }
        ++left[titles == after];
    }
    // Killed before data.dat was replaced, nothing came in; after, all of it.
    EXPECT_GT(left[false], 0);
    EXPECT_GT(left[true], 0);
    std::cout << "[ figures  ] an import of " << read.size() << " entries killed at each of its "
              << left[false] + left[true] << " file calls: none of it held after " << left[false]
              << ", all of it after " << left[true] << "\n";
}

// The merge of other machines' versions in a child process, killed with SIGKILL.
namespace outside {

// The child: logs in, lets the other machines' versions arrive, then merges them, by a look of
// its own or by the look a save makes first. It never returns to the test: 0 when all went
// through.
[[noreturn]] void mergeInChild(const testing::OutsideVersions& versions,
                               const std::filesystem::path& folder, bool bySave) {
    try {
        change::gReal = posixCalls();
        std::unique_ptr<Book> book = testing::bookLoggedIn(folder);
        if (!book) {
            ::_exit(2);
        }
        versions.arrive(folder, true);
        posixCalls() = change::kDyingCalls;
        if (bySave) {
            book->add(testing::kAddedHere);
        } else if (book->mergeOutside().problems) {
            ::_exit(3);
        }
        posixCalls() = change::gReal;
        ::_exit(0);
    } catch (...) {
        ::_exit(1);
    }
}

// Nothing in the data folder but its files, and nothing in its backups but whole backups and
// the conflict copy.
void expectOnlyWholeFiles(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    names.erase(testing::kSyncCopy);
    names.erase(Backups::kFolderName);
    EXPECT_EQ(names, (std::set<std::string>{EntryFile::kFileName, PasswordFile::kFileName,
                                            FolderLock::kFileName}));
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(folder / Backups::kFolderName)) {
        const std::string name = item.path().filename().string();
        if (item.is_directory() || name.starts_with(testing::kSyncCopy)) {
            continue;  // whole or not is placesOfCopy's to say
        }
        EXPECT_TRUE(Backups::isBackupName(name)) << name;
        EXPECT_TRUE(
            testing::openLikeAnOutsideTool(testing::bytesOf(item.path()), testing::kMasterOfAll))
            << name;
    }
}

}  // namespace outside

class MergeKillTest : public KillTest {};

TEST_F(MergeKillTest, AMergeSaveKilledAtEveryFileCallLeavesTheOldFileOrTheMergedOne) {
    const testing::OutsideVersions versions = testing::makeOutsideVersions(folder());
    ASSERT_FALSE(HasFailure());
    const std::filesystem::path book = folder() / "book";
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "a save that merges first" : "a look that merges");
        std::map<std::string, int> left;  // what data.dat held after a kill, how often
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE("killed at call " + std::to_string(killAt));
            versions.layBefore(book);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                change::gKillAt = killAt;
                outside::mergeInChild(versions, book, bySave);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool killed = WIFSIGNALED(status);
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

            const testing::Fields onDisk = testing::fieldsOnDisk(book);
            const std::string held = onDisk == versions.theirFields   ? "theirs"
                                     : onDisk == versions.merged      ? "merged"
                                     : onDisk == versions.mergedAdded ? "merged and added"
                                                                      : "neither";
            EXPECT_NE(held, "neither");
            EXPECT_TRUE(bySave || held != "merged and added");
            const testing::CopyPlaces copy = testing::placesOfCopy(book, versions.copy);
            EXPECT_EQ(copy.damaged, 0);
            EXPECT_GE(copy.beside + copy.inBackups, 1) << "the copy is lost";
            // The copy holds the third machine's change until data.dat does.
            if (held == "theirs") {
                EXPECT_EQ(copy.beside, 1);
            }
            if (!killed) {
                EXPECT_EQ(held, bySave ? "merged and added" : "merged");
                EXPECT_EQ(copy.beside, 0);
                break;
            }
            ++left[held];

            // The next login removes what the killed save left and brings the rest in.
            {
                std::unique_ptr<Book> again = testing::bookLoggedIn(book);
                ASSERT_TRUE(again);
                const testing::Fields after = testing::fieldsOfBook(*again);
                EXPECT_TRUE(after == versions.merged ||
                            (held == "merged and added" && after == versions.mergedAdded));
                EXPECT_EQ(testing::fieldsOnDisk(book), after);
            }
            const testing::CopyPlaces settled = testing::placesOfCopy(book, versions.copy);
            EXPECT_EQ(settled.beside, 0);
            EXPECT_GE(settled.inBackups, 1);
            EXPECT_EQ(settled.damaged, 0);
            outside::expectOnlyWholeFiles(book);
        }
        // Killed before data.dat was replaced, it holds their version; after, what the
        // operation ends with.
        EXPECT_GT(left["theirs"], 0);
        EXPECT_GT(left[bySave ? "merged and added" : "merged"], 0);
        std::cout << "[ figures  ] " << (bySave ? "a save that merges first" : "a merge")
                  << " killed at each of its file calls: data.dat held the version before it "
                  << left["theirs"] << " times, the merge " << left["merged"]
                  << ", the merge and the change " << left["merged and added"] << "\n";
    }
}

}  // namespace
}  // namespace kagirio::store
