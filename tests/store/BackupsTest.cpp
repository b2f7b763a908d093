// Every save keeps the sealed data.dat it replaces in backups/, the newest ten by name.
#include "store/Backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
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
        for (const auto& item : std::filesystem::directory_iterator(Backups::kFolderName)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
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

    static void laySealed(const EntryStore& store) {
        testing::unlockedEntryFile("master").save(store);
    }

    testing::PosixFaults faults_;
};

TEST_F(BackupsTest, TheNewestTenAreKeptEachTheVersionItsSaveReplaced) {
    laySealed(storeOf(0));
    EXPECT_TRUE(backups().empty());  // nothing was there to keep
    EntryFile file = testing::unlockedEntryFile("master");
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
    const auto localNow = [] {
        const time_t now = ::time(nullptr);
        struct tm local {};
        ::localtime_r(&now, &local);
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

// A name is never taken twice nor given out before the newest one there (a clock set back):
// the next millisecond after it is taken, across the end of a second, a day and a year.
TEST_F(BackupsTest, NoBackupIsOverwrittenAndANewOneIsNeverNamedBeforeTheNewest) {
    laySealed(storeOf(1));
    std::filesystem::create_directory(Backups::kFolderName);
    writeFile("backups/data-20991231-235959-999.dat", "later by the clock");
    laySealed(storeOf(2));
    EXPECT_EQ(backups(), (std::vector<std::string>{"data-20991231-235959-999.dat",
                                                   "data-21000101-000000-000.dat"}));
    EXPECT_EQ(backup("data-20991231-235959-999.dat"), "later by the clock");
    EXPECT_EQ(textIn("data-21000101-000000-000.dat"), testing::textOf(storeOf(1)));
    laySealed(storeOf(3));
    EXPECT_EQ(backups().back(), "data-21000101-000000-001.dat");
}

// Only files of exactly the backup form go, and only beyond the newest ten: a folder of that
// name, other names and near misses stay.
TEST_F(BackupsTest, OnlyOlderFilesOfExactlyTheBackupFormAreRemoved) {
    laySealed(storeOf(0));
    std::filesystem::create_directory(Backups::kFolderName);
    const std::vector<std::string> others = {
        "data-20000101-000000-000.dat.old", "data-2000-01-01.dat",           "notes.txt",
        "data-20000101-000000-00.dat",      ".data-20000101-000000-000.dat",
    };
    for (const std::string& name : others) {
        writeFile(Backups::kFolderName + "/" + name, "mine");
    }
    std::filesystem::create_directory("backups/data-20000101-000000-000.dat");
    writeFile("backups/data-20000101-000000-001.dat", "oldest of the form");
    EntryFile file = testing::unlockedEntryFile("master");
    for (int version = 1; version <= 11; ++version) {
        file.save(storeOf(version));
    }
    const std::vector<std::string> names = backups();
    for (const std::string& name : others) {
        EXPECT_TRUE(std::count(names.begin(), names.end(), name)) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory("backups/data-20000101-000000-000.dat"));
    EXPECT_FALSE(std::filesystem::exists("backups/data-20000101-000000-001.dat"));
    EXPECT_EQ(std::count_if(names.begin(), names.end(), Backups::isBackupName), 11);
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
    testing::writePasswordFile("master");
    writeFile(EntryFile::kFileName, "Mail\r\n*\r\nme\r\nsecret\r\n");
    Book book(KdfParams::cheapest());
    book.readPasswordFile();
    ASSERT_TRUE(book.unlock(book.trial(Secret(std::string("master"))).run()));
    EXPECT_EQ(book.loadEntries(), std::nullopt);  // sealed at once
    EXPECT_TRUE(backups().empty());
    book.add({"Bank", "*", "*", "1234"});
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(textIn(backups().front()), "Mail\r\n*\r\nme\r\nsecret\r\n");
}

// A save whose backup cannot be made is not made: the report says why, and the entries and
// the file stay as they were.
TEST_F(BackupsTest, ASaveWhoseBackupCannotBeMadeIsNotMade) {
    testing::writePasswordFile("master");
    laySealed(storeOf(1));
    writeFile(Backups::kFolderName, "a file where the folder should be");
    Book book(KdfParams::cheapest());
    book.readPasswordFile();
    ASSERT_TRUE(book.unlock(book.trial(Secret(std::string("master"))).run()));
    book.loadEntries();
    const std::string old = readFile(EntryFile::kFileName);
    expectError(
        [&] {
            book.add({"Bank", "*", "*", "1234"});
        },
        "バックアップを作成できません（backups: フォルダーではありません）\n"
        "追加は保存されていません。");
    EXPECT_EQ(book.titles(), Lines{"title 0"});
    EXPECT_EQ(readFile(EntryFile::kFileName), old);
    EXPECT_EQ(folderNames(), (std::set<std::string>{EntryFile::kFileName, PasswordFile::kFileName,
                                                    FolderLock::kFileName, Backups::kFolderName}));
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
    { const Book book(KdfParams::cheapest()); }
    EXPECT_EQ(backups(), (std::vector<std::string>{laid[1], laid[3], laid[2]}));
}

}  // namespace
}  // namespace kagirio::store
