// A save killed at any moment, as by a crash or a power cut of the process: another process
// saves data.dat in a loop and is killed with SIGKILL at random moments (fixed seed). The file
// must always open and hold one of the stores saved, never a mix, and what the killed saves
// left must go with the removal of leftovers.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "StoreFixtures.h"
#include "TempFolder.h"
#include "store/EntryFile.h"
#include "store/FileSystem.h"
#include "store/FolderLock.h"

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
    return testing::unlockedEntryFile("master");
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

class KillTest : public testing::TempFolder {};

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

        const FolderLock lock;
        leftovers += files::removeLeftovers(lock, {EntryFile::kFileName});
        EXPECT_EQ(folderNames(),
                  (std::set<std::string>{EntryFile::kFileName, FolderLock::kFileName}));
    }
    std::cout << "[ figures  ] " << kKills << " saves killed, " << leftovers
              << " temporary files left by them and removed\n";
}

}  // namespace
}  // namespace kagirio::store
