// Every save keeps the sealed data.dat it replaces in backups/, the newest ten by name.
#include "store/Backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ExpectError.h"
#include "OutsideReader.h"
#include "PosixFaults.h"
#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/Book.h"
#include "store/EntryFile.h"
#include "store/FileSystem.h"
#include "store/FolderLock.h"
#include "store/PosixCalls.h"

namespace kagirio::store {
namespace {

using testing::expectError;

// A store of n entries, so each saved version is told by its size.
EntryStore storeOf(int entries) {
    EntryStore store;
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        store.appendEntry({"title " + n, "*", "me", "pw " + n});
    }
    return store;
}

class BackupsTest : public testing::TempFolder {
  protected:
    // The names in backups/, in the order of their names.
    static std::vector<std::string> backups() {
        std::vector<std::string> names;
        if (!std::filesystem::exists(Backups::kFolderName)) {
            return names;
        }
        for (const std::string& name : namesIn(Backups::kFolderName)) {
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names in a folder; none when there is no such folder.
    static std::set<std::string> namesIn(const std::string& folder) {
        std::set<std::string> names;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                names.insert(item.path().filename().string());
            }
        }
        return names;
    }

    static std::string backup(const std::string& name) {
        return readFile(Backups::kFolderName + "/" + name);
    }

    // The entry text a backup holds, opened from the file format with the password alone.
    static std::string textIn(const std::string& name, const std::string& password = "master") {
        return testing::openLikeAnOutsideTool(backup(name), password).value_or("<does not open>");
    }

    static ino_t inodeOf(const std::string& name) {
        struct stat status {};
        EXPECT_EQ(::stat(name.c_str(), &status), 0) << name;
        return status.st_ino;
    }

    void laySealed(const EntryStore& store) {
        testing::unlockedEntryFile(folder(), "master").save(store);
    }

    testing::PosixFaults faults_;
};

TEST_F(BackupsTest, TheNewestTenAreKeptEachTheVersionItsSaveReplaced) {
    laySealed(storeOf(0));
    EXPECT_TRUE(backups().empty());  // nothing was there to keep
    EntryFile file = testing::unlockedEntryFile(folder(), "master");
    for (int version = 1; version <= 13; ++version) {
        file.save(storeOf(version));
    }
    const std::vector<std::string> kept = backups();
    ASSERT_EQ(kept.size(), Backups::kKept);
    // Sorted by name is the order the saves were made in: versions 3 to 12 of the 13 saved.
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]);
        EXPECT_TRUE(Backups::isBackupName(kept[i]));
        EXPECT_EQ(textIn(kept[i]), testing::textOf(storeOf(static_cast<int>(i) + 3)));
        EXPECT_EQ(permissions(Backups::kFolderName + "/" + kept[i]), 0600u);
    }
    EXPECT_EQ(permissions(Backups::kFolderName), 0700u);
}

TEST_F(BackupsTest, ABackupIsNamedForTheLocalTimeOfItsSave) {
    laySealed(storeOf(1));
    // The clock the name is made from: time() reads a coarser clock, which may still show the
    // second before.
    const auto localNow = [] {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        struct tm local {};
        ::localtime_r(&now.tv_sec, &local);
        std::array<char, 32> text{};
        std::strftime(text.data(), text.size(), "data-%Y%m%d-%H%M%S", &local);
        return std::string(text.data());
    };
    const std::string before = localNow();
    laySealed(storeOf(2));
    const std::string after = localNow() + "-999.dat";
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_GE(backups().front(), before);
    EXPECT_LE(backups().front(), after);
}

// The clock a backup is named by, set by a test: a time, or a failure.
struct FakeClock {
    bool fails = false;
    struct timespec now {};
} gClock;

int fakeClock(clockid_t, struct timespec* now) {
    if (gClock.fails) {
        errno = EINVAL;
        return -1;
    }
    *now = gClock.now;
    return 0;
}

// The local time zone for one test, so the local time of a moment is known.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ")) {
            previous_ = previous;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> previous_;
};

// A backup carries the local time of its save wherever four digits of year can show it,
// before 1970 too; a name already there is never taken again, the next free millisecond
// after it is, and no later time is taken just to sort after the others (a clock set back).
// A clock that fails, or a year past 9999, still gives a name no backup has, after the newest.
TEST_F(BackupsTest, EverySaveGetsANameOfItsOwnWhateverTheClockSays) {
    constexpr long long kYear10000 = 253402300800LL;
    struct Case {
        const char* story;
        const char* zone;
        std::vector<std::string> there;  // backups an earlier run made
        bool clockFails;
        long long seconds;  // since the epoch, in UTC
        long nanoseconds;
        std::vector<std::string> made;  // the names of three saves in a row
    };
    const Case cases[] = {
        {"west of UTC, booted at time 0 before the clock is set",
         "EST5",
         {},
         false,
         0,
         250000000,
         {"data-19691231-190000-250.dat", "data-19691231-190000-251.dat",
          "data-19691231-190000-252.dat"}},
        {"a clock set back below the newest backup",
         "UTC0",
         {"data-20991231-235959-999.dat"},
         false,
         1767225600,
         999000000,
         {"data-20260101-000000-999.dat", "data-20260101-000001-000.dat",
          "data-20260101-000001-001.dat"}},
        {"a clock set back onto an earlier save's name",
         "UTC0",
         {"data-20260101-000000-000.dat", "data-20260101-000000-001.dat"},
         false,
         1767225600,
         0,
         {"data-20260101-000000-002.dat", "data-20260101-000000-003.dat",
          "data-20260101-000000-004.dat"}},
        {"past the year 9999",
         "UTC0",
         {},
         false,
         kYear10000,
         0,
         {"data-00000101-000000-000.dat", "data-00000101-000000-001.dat",
          "data-00000101-000000-002.dat"}},
        {"a clock that fails",
         "UTC0",
         {"data-20250314-092653-417.dat"},
         true,
         0,
         0,
         {"data-20250314-092653-418.dat", "data-20250314-092653-419.dat",
          "data-20250314-092653-420.dat"}},
        {"a clock that fails after a backup at the last name there is",
         "UTC0",
         {"data-99991231-235959-999.dat"},
         true,
         0,
         0,
         {"data-00000101-000000-000.dat", "data-00000101-000000-001.dat",
          "data-00000101-000000-002.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        const TimeZone zone(c.zone);
        std::filesystem::remove_all(Backups::kFolderName);
        std::filesystem::remove(EntryFile::kFileName);
        std::filesystem::create_directory(Backups::kFolderName);
        laySealed(storeOf(0));
        for (const std::string& name : c.there) {
            writeFile(Backups::kFolderName + "/" + name, readFile(EntryFile::kFileName));
        }
        gClock = {c.clockFails, {static_cast<time_t>(c.seconds), c.nanoseconds}};
        posixCalls().clockGettime = fakeClock;
        EntryFile file = testing::unlockedEntryFile(folder(), "master");
        for (int version = 1; version <= 3; ++version) {
            file.save(storeOf(version));  // the clock stands still: the same time thrice
        }
        posixCalls() = faults_.real();
        std::vector<std::string> expected = c.there;
        expected.insert(expected.end(), c.made.begin(), c.made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(backups(), expected);
        for (std::size_t i = 0; i < c.made.size(); ++i) {
            EXPECT_EQ(textIn(c.made[i]), testing::textOf(storeOf(static_cast<int>(i))));
        }
    }
}

// After a clock set back, the backup a save just made sorts before the others by name: it is
// the newest all the same and stays, as the one after it does.
TEST_F(BackupsTest, TheBackupJustMadeStaysWhenItsNameSortsFirst) {
    const TimeZone zone("UTC0");
    laySealed(storeOf(0));
    std::filesystem::create_directory(Backups::kFolderName);
    for (std::size_t i = 0; i < Backups::kKept; ++i) {
        const std::string name =
            Backups::kFolderName + "/data-20991231-235959-00" + std::to_string(i) + ".dat";
        writeFile(name, readFile(EntryFile::kFileName));
        ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    }
    gClock = {false, {1767225600, 0}};
    posixCalls().clockGettime = fakeClock;
    laySealed(storeOf(1));
    posixCalls() = faults_.real();
    const std::vector<std::string> kept = backups();
    ASSERT_EQ(kept.size(), Backups::kKept);
    EXPECT_EQ(kept.front(), "data-20260101-000000-000.dat");
    EXPECT_EQ(textIn(kept.front()), testing::textOf(storeOf(0)));
    EXPECT_EQ(kept[1], "data-20991231-235959-001.dat");  // the oldest of the others went
}

// Only backups this program made go, and only beyond the newest ten: a regular file of ours,
// private and sealed whole, by that name itself. A file a person made by that name (a note, a
// copy others may read), a folder, a link to a sealed file, other names and near misses stay,
// and none of them takes a backup's place among the ten.
TEST_F(BackupsTest, OnlyOlderBackupsThisProgramMadeAreRemoved) {
    laySealed(storeOf(0));
    const std::string sealedFile = readFile(EntryFile::kFileName);
    std::filesystem::create_directory(Backups::kFolderName);
    std::filesystem::create_directory("elsewhere");
    writeFile("elsewhere/sealed.dat", sealedFile);
    ASSERT_EQ(::chmod("elsewhere/sealed.dat", 0600), 0);
    const std::vector<std::string> others = {
        "data-20000101-000000-000.dat.old", "data-2000-01-01.dat",           "notes.txt",
        "data-20000101-000000-00.dat",      ".data-20000101-000000-000.dat",
    };
    for (const std::string& name : others) {
        writeFile(Backups::kFolderName + "/" + name, "mine");
    }
    struct Laid {
        const char* name;
        std::string bytes;
        mode_t mode;
    };
    const Laid ofTheForm[] = {
        {"data-20000101-000000-001.dat", "a note of my own", 0600},
        {"data-20000101-000000-002.dat", sealedFile, 0644},                // a person's copy
        {"data-20000101-000000-003.dat", sealedFile.substr(0, 70), 0600},  // cut short
    };
    for (const Laid& laid : ofTheForm) {
        const std::string path = Backups::kFolderName + "/" + laid.name;
        writeFile(path, laid.bytes);
        ASSERT_EQ(::chmod(path.c_str(), laid.mode), 0);
    }
    std::filesystem::create_directory("backups/data-20000101-000000-000.dat");
    std::filesystem::create_symlink("../elsewhere/sealed.dat",
                                    "backups/data-20000101-000000-004.dat");
    writeFile("backups/data-20000101-000000-005.dat", sealedFile);  // an earlier backup
    ASSERT_EQ(::chmod("backups/data-20000101-000000-005.dat", 0600), 0);
    EntryFile file = testing::unlockedEntryFile(folder(), "master");
    for (int version = 1; version <= 11; ++version) {
        file.save(storeOf(version));
    }
    std::vector<std::string> names = backups();
    for (const std::string& name : others) {
        EXPECT_TRUE(std::count(names.begin(), names.end(), name)) << name;
    }
    std::erase_if(names, [](const std::string& name) { return !Backups::isBackupName(name); });
    for (const Laid& laid : ofTheForm) {
        EXPECT_EQ(backup(laid.name), laid.bytes) << laid.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory("backups/data-20000101-000000-000.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink("backups/data-20000101-000000-004.dat"));
    EXPECT_EQ(readFile("elsewhere/sealed.dat"), sealedFile);
    EXPECT_FALSE(std::filesystem::exists("backups/data-20000101-000000-005.dat"));
    // The eleven saves' backups but the first: ten, besides the five of the form that stay.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(textIn(names.back()), testing::textOf(storeOf(10)));
    EXPECT_EQ(textIn(names[5]), testing::textOf(storeOf(1)));
}

// A second name costs no copy where it shares the file's mode 0600 and owner; elsewhere, and
// where no link can be had (another file system), the backup is a copy of its own, 0600.
TEST_F(BackupsTest, ABackupIsASecondNameOfTheOldFileOrElseACopy) {
    struct Case {
        const char* name;
        mode_t mode;
        bool linksFail;
        bool secondName;
    };
    const Case cases[] = {
        {"our own file", 0600, false, true},
        {"a file others may read", 0644, false, false},
        {"no link possible", 0600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Backups::kFolderName);
        std::filesystem::remove(EntryFile::kFileName);
        laySealed(storeOf(1));
        ASSERT_EQ(::chmod(EntryFile::kFileName.c_str(), c.mode), 0);
        const std::string old = readFile(EntryFile::kFileName);
        const ino_t oldInode = inodeOf(EntryFile::kFileName);
        if (c.linksFail) {
            posixCalls().link = [](const char*, const char*) {
                errno = EXDEV;
                return -1;
            };
        }
        laySealed(storeOf(2));
        posixCalls() = faults_.real();
        ASSERT_EQ(backups().size(), 1u);
        const std::string name = Backups::kFolderName + "/" + backups().front();
        EXPECT_EQ(readFile(name), old);
        EXPECT_EQ(inodeOf(name) == oldInode, c.secondName);
        EXPECT_EQ(permissions(name), 0600u);
    }
}

// The backups stay in the data folder when data.dat is a link into another one.
TEST_F(BackupsTest, ALinkedDataFileIsKeptInTheDataFolderNotBesideItsTarget) {
    std::filesystem::create_directory("vault");
    std::filesystem::create_symlink("vault/entries", EntryFile::kFileName);
    laySealed(storeOf(1));
    const std::string old = readFile("vault/entries");
    laySealed(storeOf(2));
    EXPECT_TRUE(std::filesystem::is_symlink(EntryFile::kFileName));
    EXPECT_FALSE(std::filesystem::exists("vault/backups"));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(backup(backups().front()), old);
}

// An older version's plain file holds the passwords in the clear: sealing it keeps no copy.
TEST_F(BackupsTest, APlainFileOfAnOlderVersionIsNeverKept) {
    testing::writePasswordFile(folder(), "master");
    writeFile(EntryFile::kFileName, "Mail\r\n*\r\nme\r\nsecret\r\n");
    Book book(folder(), KdfParams::cheapest());
    book.readPasswordFile();
    const LoginOutcome outcome = book.unlock(book.trial(Secret(std::string("master"))).run());
    ASSERT_TRUE(outcome.opened);
    EXPECT_FALSE(outcome.loading.failure);
    EXPECT_EQ(outcome.loading.report, std::nullopt);  // sealed at once
    EXPECT_TRUE(backups().empty());
    book.add({"Bank", "*", "*", "1234"});
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(textIn(backups().front()), "Mail\r\n*\r\nme\r\nsecret\r\n");
}

// A save whose backup cannot be made is not made: the report says why, and the entries, the
// file and what "backups" stands for stay as they were. A "backups" that is a link (into the
// user's photos, say, with files named like backups) is never used: pruning must not reach
// another folder.
TEST_F(BackupsTest, ASaveWhoseBackupCannotBeMadeIsNotMade) {
    struct Case {
        const char* story;
        std::function<void()> lay;
        const char* reason;
    };
    const auto photos = [] {
        std::filesystem::create_directory("photos");
        for (int i = 0; i < 12; ++i) {
            const std::string name =
                "photos/data-20240101-0000" + std::to_string(10 + i) + "-000.dat";
            writeFile(name, readFile(EntryFile::kFileName));
            ::chmod(name.c_str(), 0600);
        }
    };
    const Case cases[] = {
        {"a file", [] { writeFile(Backups::kFolderName, "a file where the folder should be"); },
         "フォルダーではありません"},
        {"a pipe", [] { ASSERT_EQ(::mkfifo(Backups::kFolderName.c_str(), 0600), 0); },
         "フォルダーではありません"},
        {"a link to the photos",
         [&photos] {
             photos();
             std::filesystem::create_directory_symlink("photos", Backups::kFolderName);
         },
         "シンボリックリンクになっています"},
        {"a link to nothing",
         [] { std::filesystem::create_directory_symlink("gone", Backups::kFolderName); },
         "シンボリックリンクになっています"},
    };
    testing::writePasswordFile(folder(), "master");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        std::filesystem::remove_all(Backups::kFolderName);
        std::filesystem::remove_all("photos");
        std::filesystem::remove(EntryFile::kFileName);
        laySealed(storeOf(1));
        c.lay();
        const std::set<std::string> photosBefore = namesIn("photos");
        Book book(folder(), KdfParams::cheapest());
        const std::set<std::string> laid = folderNames();
        book.readPasswordFile();
        ASSERT_TRUE(book.unlock(book.trial(Secret(std::string("master"))).run()).opened);
        const std::string old = readFile(EntryFile::kFileName);
        expectError(
            [&] {
                book.add({"Bank", "*", "*", "1234"});
            },
            std::string("バックアップを作成できません（backups: ") + c.reason +
                "）\n追加は保存されていません。");
        EXPECT_EQ(book.titles(), Lines{"title 0"});
        EXPECT_EQ(readFile(EntryFile::kFileName), old);
        EXPECT_EQ(folderNames(), laid);
        EXPECT_EQ(namesIn("photos"), photosBefore);
    }
}

// A copy killed part-way leaves only a hidden temporary file in backups/, which the next start
// removes; anything else there stays.
TEST_F(BackupsTest, WhatAKilledCopyLeftInTheBackupsGoesAtTheNextStart) {
    std::filesystem::create_directory(Backups::kFolderName);
    const std::vector<std::string> laid = {
        ".data-20250101-120000-000.dat.kagirio-k3Fz9Q",  // a killed copy's
        ".data.dat.kagirio-k3Fz9Q",                      // not a backup's
        "data-20250101-120000-000.dat.kagirio-k3Fz9Q",   // not hidden
        "data-20250101-120000-000.dat",
    };
    for (const std::string& name : laid) {
        writeFile(Backups::kFolderName + "/" + name, "x");
    }
    { const Book book(folder(), KdfParams::cheapest()); }
    EXPECT_EQ(backups(), (std::vector<std::string>{laid[1], laid[3], laid[2]}));
}

}  // namespace
}  // namespace kagirio::store
