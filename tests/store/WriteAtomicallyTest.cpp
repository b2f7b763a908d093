#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ExpectError.h"
#include "PosixFaults.h"
#include "TempFolder.h"
#include "store/FileError.h"
#include "store/FileSystem.h"
#include "store/FolderLock.h"
#include "store/PosixCalls.h"

namespace kagirio::store {
namespace {

using testing::expectError;
using testing::failWithNoSpace;

const std::string kTarget = "data.dat";
const std::string kOld = "old content\r\n";
const std::string kNew = std::string(100000, 'n');

// State for the fake calls below, which cannot capture.
int gCalls = 0;

ssize_t writeHalfThenFail(int fd, const void* buffer, size_t count) {
    if (gCalls++ == 0) {
        return ::write(fd, buffer, count / 2);
    }
    errno = EIO;
    return -1;
}

ssize_t writeNothing(int, const void*, size_t) {
    return 0;
}

// Writes a few bytes at a time and is interrupted every other call.
ssize_t writeShortAndInterrupted(int fd, const void* buffer, size_t count) {
    if (gCalls++ % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buffer, std::min<size_t>(count, 4093));
}

// Closes for real, then reports a failure, as a close that lost delayed writes does.
int closeAndFail(int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
}

class WriteAtomicallyTest : public testing::TempFolder {
  protected:
    void SetUp() override {
        TempFolder::SetUp();
        gCalls = 0;
    }

    testing::PosixFaults faults_;
};

TEST_F(WriteAtomicallyTest, CreatesOrReplacesTheFileWithMode0600) {
    // The mode must not depend on what the user's umask happens to allow.
    const mode_t umaskBefore = ::umask(0);
    files::writeAtomically(kTarget, kOld);
    ::umask(umaskBefore);
    EXPECT_EQ(readFile(kTarget), kOld);
    EXPECT_EQ(permissions(kTarget), 0600u);

    ::chmod(kTarget.c_str(), 0644);
    files::writeAtomically(kTarget, kNew);
    EXPECT_EQ(readFile(kTarget), kNew);
    EXPECT_EQ(permissions(kTarget), 0600u);

    files::writeAtomically(kTarget, "");
    EXPECT_EQ(readFile(kTarget), "");
    EXPECT_EQ(folderNames(), (std::set<std::string>{kTarget}));
}

TEST_F(WriteAtomicallyTest, ShortAndInterruptedWritesStillWriteEverything) {
    posixCalls().write = writeShortAndInterrupted;
    files::writeAtomically(kTarget, kNew);
    EXPECT_EQ(readFile(kTarget), kNew);
    EXPECT_GT(gCalls, 40);
}

struct Fault {
    std::string name;
    void (*install)();
    std::string message;
};

// Whatever step fails, the old file stays byte for byte, and no temporary file is left.
TEST_F(WriteAtomicallyTest, AFailingStepLeavesTheOldFileWhole) {
    const std::string cannotCreate = "ファイル data.dat を作成できません";
    const std::string writeFailed = "ストリームへの書き込みエラー";
    const Fault faults[] = {
        {"mkstemp", [] { posixCalls().mkstemp = failWithNoSpace<char*>; }, cannotCreate},
        {"write", [] { posixCalls().write = writeHalfThenFail; }, writeFailed},
        {"write of nothing", [] { posixCalls().write = writeNothing; }, writeFailed},
        {"fsync", [] { posixCalls().fsync = failWithNoSpace<int>; }, writeFailed},
        {"close", [] { posixCalls().close = closeAndFail; }, writeFailed},
        {"rename", [] { posixCalls().rename = failWithNoSpace<const char*, const char*>; },
         cannotCreate},
    };
    for (const Fault& fault : faults) {
        for (const bool oldFileExists : {true, false}) {
            std::filesystem::remove(kTarget);
            if (oldFileExists) {
                writeFile(kTarget, kOld);
            }
            gCalls = 0;
            fault.install();
            expectError([] { files::writeAtomically(kTarget, kNew); }, fault.message);
            posixCalls() = faults_.real();

            const std::string context = fault.name + (oldFileExists ? " over a file" : "");
            if (oldFileExists) {
                EXPECT_EQ(readFile(kTarget), kOld) << context;
                EXPECT_EQ(folderNames(), (std::set<std::string>{kTarget})) << context;
            } else {
                EXPECT_TRUE(folderNames().empty()) << context;
            }
        }
    }
}

TEST_F(WriteAtomicallyTest, AFolderInTheWayCannotBeReplaced) {
    std::filesystem::create_directory(kTarget);
    expectError([] { files::writeAtomically(kTarget, kNew); },
                "ファイル data.dat を作成できません");
    EXPECT_TRUE(std::filesystem::is_directory(kTarget));
    EXPECT_EQ(folderNames(), (std::set<std::string>{kTarget}));
}

struct LinkCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it points to
    std::string finalTarget;
};

// A data folder may keep its files elsewhere through links: a save changes the final target
// and leaves every link as it was.
TEST_F(WriteAtomicallyTest, ALinkStaysALinkAndItsTargetTakesTheChange) {
    std::filesystem::create_directories("vault/deep");
    const std::string absolute = std::filesystem::absolute("vault/deep/entries").string();
    const LinkCase cases[] = {
        {"relative", {{kTarget, "vault/entries"}}, "vault/entries"},
        {"absolute", {{kTarget, absolute}}, "vault/deep/entries"},
        {"chain, each relative to its own folder",
         {{kTarget, "hop"}, {"hop", "vault/next"}, {"vault/next", "deep/entries"}},
         "vault/deep/entries"},
        {"chain through an absolute hop",
         {{kTarget, "vault/next"}, {"vault/next", absolute}},
         "vault/deep/entries"},
        {"to nothing yet: the target is created", {{kTarget, "vault/new"}}, "vault/new"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"vault/entries", "vault/deep/entries"}) {
            writeFile(name, kOld);
        }
        for (const auto& [link, target] : c.links) {
            std::filesystem::create_symlink(target, link);
        }

        files::writeAtomically(kTarget, kNew);

        EXPECT_EQ(readFile(c.finalTarget), kNew);
        EXPECT_EQ(permissions(c.finalTarget), 0600u);
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
            EXPECT_EQ(std::filesystem::read_symlink(link), target) << link;
        }
        // No temporary file beside the link nor beside the target.
        for (const std::string folder : {".", "vault", "vault/deep"}) {
            for (const auto& item : std::filesystem::directory_iterator(folder)) {
                EXPECT_EQ(item.path().filename().string().find(".dat."), std::string::npos);
                EXPECT_EQ(item.path().filename().string().find("entries."), std::string::npos);
            }
        }
        for (const auto& [link, target] : c.links) {
            std::filesystem::remove(link);
        }
        std::filesystem::remove("vault/new");
    }
}

TEST_F(WriteAtomicallyTest, ALinkThatNeverEndsCannotBeReplaced) {
    std::filesystem::create_symlink("loop", kTarget);
    std::filesystem::create_symlink(kTarget, "loop");
    expectError([] { files::writeAtomically(kTarget, kNew); },
                "ファイル data.dat を作成できません");
    EXPECT_EQ(std::filesystem::read_symlink(kTarget), "loop");
    EXPECT_EQ(folderNames(), (std::set<std::string>{kTarget, "loop"}));
}

// Some file systems cannot flush a folder at all; the save is then as good as it gets.
TEST_F(WriteAtomicallyTest, AFolderThatCannotBeFlushedAtAllIsNoFailure) {
    posixCalls().fsync = [](int fd) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        return ::fsync(fd);
    };
    files::writeAtomically(kTarget, kNew);
    EXPECT_EQ(readFile(kTarget), kNew);
}

int failFolderFsync(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int failFolderOpen(const char* name, int flags, mode_t mode) {
    if ((flags & O_DIRECTORY) != 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::open(name, flags | O_CLOEXEC, mode);
}

// When only the folder's flush after the rename fails, the new content is in place: the error
// is one of its own kind, which says that the file was written and why the folder was not.
TEST_F(WriteAtomicallyTest, AFailedFolderFlushSaysTheNewContentIsInPlace) {
    struct Case {
        const char* story;
        void (*install)();
        std::string reason;
    };
    const Case cases[] = {
        {"the folder's flush", [] { posixCalls().fsync = failFolderFsync; }, "Input/output error"},
        {"the folder's opening", [] { posixCalls().open = failFolderOpen; },
         "ディスクに空きがありません"},
    };
    for (const Case& c : cases) {
        for (const bool creating : {false, true}) {
            SCOPED_TRACE(std::string(c.story) + (creating ? ", creating" : ", replacing"));
            std::filesystem::remove(kTarget);
            if (!creating) {
                writeFile(kTarget, kOld);
            }
            c.install();
            try {
                if (creating) {
                    files::createAtomically(kTarget, kNew);
                } else {
                    files::writeAtomically(kTarget, kNew);
                }
                ADD_FAILURE() << "no error";
            } catch (const NotDurableError& failure) {
                EXPECT_STREQ(failure.what(), ("ファイル data.dat "
                                              "は書き込みましたが、フォルダーへの記録をディスクに"
                                              "確定できませんでした（" +
                                              c.reason + "）。")
                                                 .c_str());
            }
            posixCalls() = faults_.real();
            EXPECT_EQ(readFile(kTarget), kNew);
            EXPECT_EQ(folderNames(), (std::set<std::string>{kTarget}));
        }
    }
}

// A file that appears between the first look and the move into place, as another program's
// would: it wins, and ours goes.
int renameAfterAnotherFileAppeared(const char* from, const char* to) {
    std::ofstream(to) << "theirs";
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int renameUnsupported(const char*, const char*) {
    errno = EINVAL;
    return -1;
}

// A new file never takes the place of anything: a file, a link (even to nothing), or a file
// that turns up while ours is written. Where the file system has no exclusive rename, a
// second link does the same.
TEST_F(WriteAtomicallyTest, CreatingNeverReplacesWhatIsThere) {
    for (const bool exclusiveRename : {true, false}) {
        SCOPED_TRACE(exclusiveRename ? "exclusive rename" : "link in its place");
        if (!exclusiveRename) {
            posixCalls().renameNoReplace = renameUnsupported;
        }
        const mode_t umaskBefore = ::umask(0);
        EXPECT_TRUE(files::createAtomically("new.csv", kNew));
        ::umask(umaskBefore);
        EXPECT_EQ(readFile("new.csv"), kNew);
        EXPECT_EQ(permissions("new.csv"), 0600u);

        writeFile("old.csv", kOld);
        std::filesystem::create_symlink("nowhere", "link.csv");
        for (const std::string name : {"new.csv", "old.csv", "link.csv"}) {
            EXPECT_FALSE(files::createAtomically(name, "other")) << name;
        }
        EXPECT_EQ(readFile("new.csv"), kNew);
        EXPECT_EQ(readFile("old.csv"), kOld);
        EXPECT_FALSE(std::filesystem::exists("nowhere"));

        if (exclusiveRename) {
            posixCalls().renameNoReplace = renameAfterAnotherFileAppeared;
        } else {
            posixCalls().link = [](const char* from, const char* to) {
                std::ofstream(to) << "theirs";
                return ::link(from, to);
            };
        }
        EXPECT_FALSE(files::createAtomically("late.csv", kNew));
        EXPECT_EQ(readFile("late.csv"), "theirs");
        EXPECT_EQ(folderNames(),
                  (std::set<std::string>{"new.csv", "old.csv", "link.csv", "late.csv"}));

        posixCalls() = faults_.real();
        for (const std::string name : {"new.csv", "old.csv", "link.csv", "late.csv"}) {
            std::filesystem::remove(name);
        }
    }
}

TEST_F(WriteAtomicallyTest, CreatingReportsAFailedMoveAndLeavesNothing) {
    posixCalls().renameNoReplace = failWithNoSpace<const char*, const char*>;
    expectError([] { files::createAtomically("new.csv", kNew); },
                "ファイル new.csv を作成できません");
    EXPECT_TRUE(folderNames().empty());
}

struct LeftoverCase {
    std::string name;
    void (*make)(const std::string& name);
    bool removed;
};

void makeFile(const std::string& name) {
    std::ofstream(name) << "left over";
}

void makeFolder(const std::string& name) {
    std::filesystem::create_directory(name);
}

void makeLinkToAFile(const std::string& name) {
    makeFile("link target");
    std::filesystem::create_symlink("link target", name);
}

void makeFileOfAnotherUser(const std::string& name) {
    makeFile(name);
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
}

// Only what our writer could have left: its exact names, regular files, the user's own. Names a
// person would choose for a copy, and the form earlier versions gave their temporary files,
// stay.
TEST_F(WriteAtomicallyTest, LeftoversOfKilledSavesAreRemovedAndNothingElse) {
    std::vector<LeftoverCase> cases = {
        {".data.dat.kagirio-k3Fz9Q", makeFile, true},
        {".task.dat.kagirio-AAAAAA", makeFile, true},
        {".data.dat.kagirio-000000", makeFile, true},
        {"data.dat", makeFile, false},
        {"task.dat", makeFile, false},
        {"data.dat.backup", makeFile, false},
        {"data.dat.202412", makeFile, false},
        {"task.dat.backup", makeFile, false},
        {"data.dat.k3Fz9Q", makeFile, false},
        {"data.dat.kagirio-k3Fz9Q", makeFile, false},
        {".data.dat.k3Fz9Q", makeFile, false},
        {".data.dat.kagirio-k3Fz9", makeFile, false},
        {".data.dat.kagirio-k3Fz9Q7", makeFile, false},
        {".data.dat.kagirio-k3-z9Q", makeFile, false},
        {".data.dat.kagirio-k3Fz9\xC3\xA9", makeFile, false},
        {".data.dat.kagirio-k3Fz9Q.bak", makeFile, false},
        {".data.datXkagirio-k3Fz9Q", makeFile, false},
        {"..data.dat.kagirio-k3Fz9Q", makeFile, false},
        {".setting.ini.kagirio-k3Fz9Q", makeFile, false},
        {".data.dat.kagirio-folder", makeFolder, false},
        {".data.dat.kagirio-linkkk", makeLinkToAFile, false},
    };
    if (::geteuid() == 0) {  // only root can give a file away
        cases.push_back({".task.dat.kagirio-others", makeFileOfAnotherUser, false});
    }
    std::set<std::string> kept = {"link target", FolderLock::kFileName};
    for (const LeftoverCase& c : cases) {
        c.make(c.name);
        if (!c.removed) {
            kept.insert(c.name);
        }
    }

    {
        const FolderLock lock(folder());
        ASSERT_TRUE(lock.held());
        const FolderLock second(folder());  // another copy, which does not hold the folder
        EXPECT_EQ(files::removeLeftovers(second, folder().string(), {"data.dat", "task.dat"}), 0u);
        EXPECT_EQ(folderNames().size(), kept.size() + 3);

        EXPECT_EQ(files::removeLeftovers(lock, folder().string(), {"data.dat", "task.dat"}), 3u);
    }
    EXPECT_EQ(folderNames(), kept);
    EXPECT_EQ(readFile("link target"), "left over");
}

// What mkstemp was asked for, in order.
std::vector<std::string> gTemporaryPatterns;

int recordPattern(char* pattern) {
    gTemporaryPatterns.emplace_back(pattern);
    return ::mkstemp(pattern);
}

// The name a killed save leaves is one the removal of leftovers takes, and one no person would
// give a copy: hidden, with the program's name, beside the file that is replaced.
TEST_F(WriteAtomicallyTest, TheTemporaryFileIsHiddenAndNamedForTheProgram) {
    std::filesystem::create_directories("vault");
    std::filesystem::create_symlink("vault/entries", "task.dat");
    gTemporaryPatterns.clear();  // what an earlier run in this process recorded
    posixCalls().mkstemp = recordPattern;
    files::writeAtomically(kTarget, kNew);
    files::writeAtomically("task.dat", kNew);
    EXPECT_EQ(gTemporaryPatterns, (std::vector<std::string>{".data.dat.kagirio-XXXXXX",
                                                            "vault/.entries.kagirio-XXXXXX"}));
}

TEST_F(WriteAtomicallyTest, ReadingTellsMissingFromUnreadable) {
    std::string bytes = "untouched";
    EXPECT_EQ(files::readWhole("absent", &bytes), files::ReadOutcome::Missing);
    EXPECT_EQ(files::readHead("absent", 60, &bytes), files::ReadOutcome::Missing);
    std::filesystem::create_directory("folder");
    EXPECT_EQ(files::readWhole("folder", &bytes), files::ReadOutcome::Unreadable);
    EXPECT_EQ(files::readHead("folder", 60, &bytes), files::ReadOutcome::Unreadable);
    EXPECT_EQ(bytes, "untouched");

    writeFile(kTarget, kNew);
    EXPECT_EQ(files::readWhole(kTarget, &bytes), files::ReadOutcome::Read);
    EXPECT_EQ(bytes, kNew);
    EXPECT_EQ(files::readHead(kTarget, 60, &bytes), files::ReadOutcome::Read);
    EXPECT_EQ(bytes, kNew.substr(0, 60));

    writeFile("short", "abc");
    EXPECT_EQ(files::readHead("short", 60, &bytes), files::ReadOutcome::Read);
    EXPECT_EQ(bytes, "abc");
    writeFile("empty", "");
    EXPECT_EQ(files::readWhole("empty", &bytes), files::ReadOutcome::Read);
    EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace kagirio::store
