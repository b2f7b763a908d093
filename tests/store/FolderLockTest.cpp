#include "store/FolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TempFolder.h"

namespace kagirio::store {
namespace {

using State = FolderLock::State;

class FolderLockTest : public testing::TempFolder {
  protected:
    // What a second copy of the program, started now in the same folder, finds.
    static State stateSeenByAnotherProcess() {
        const pid_t child = ::fork();
        if (child == 0) {
            const FolderLock lock;
            ::_exit(static_cast<int>(lock.state()));
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        return static_cast<State>(WEXITSTATUS(status));
    }
};

TEST_F(FolderLockTest, OneCopyHoldsTheFolderUntilItLetsGo) {
    {
        const FolderLock lock;
        ASSERT_EQ(lock.state(), State::Held);
        EXPECT_EQ(stateSeenByAnotherProcess(), State::TakenByAnotherCopy);
        EXPECT_EQ(permissions(FolderLock::kFileName), 0600u);
    }
    EXPECT_EQ(stateSeenByAnotherProcess(), State::Held);
    EXPECT_EQ(readFile(FolderLock::kFileName), "");  // the file stays, empty
}

// The kernel drops the lock with the process, however it ends.
TEST_F(FolderLockTest, AKilledCopyLeavesTheFolderFree) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const FolderLock lock;
        const char held = lock.held() ? 'y' : 'n';
        (void)::write(ready[1], &held, 1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(FolderLock().held());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(FolderLock().state(), State::Held);
}

TEST_F(FolderLockTest, ALockFileThatCannotBeOpenedMakesTheLockUnavailable) {
    std::filesystem::create_directory(FolderLock::kFileName);
    EXPECT_EQ(FolderLock().state(), State::Unavailable);
    std::filesystem::remove(FolderLock::kFileName);

    // A link in its place is not followed: nothing is created elsewhere.
    std::filesystem::create_symlink("elsewhere", FolderLock::kFileName);
    EXPECT_EQ(FolderLock().state(), State::Unavailable);
    EXPECT_FALSE(std::filesystem::exists("elsewhere"));
}

}  // namespace
}  // namespace kagirio::store
