#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ExpectError.h"
#include "PosixFaults.h"
#include "TempFolder.h"
#include "store/FileSystem.h"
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
