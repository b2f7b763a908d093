// The store's Japanese failures as the companion says them in English.
#include <gtest/gtest.h>

#include "cli/CliText.h"
#include "store/StoreError.h"

namespace kagirio::cli {
namespace {

TEST(CliTextTest, EveryLineTheStoreIsKnownToSayIsTranslatedAndAnUnknownOneKept) {
    namespace m = store::messages;
    struct Case {
        std::string japanese;
        std::string english;
    };
    const Case cases[] = {
        {m::cannotCreate("/tmp/出力.csv"), "Cannot create the file /tmp/出力.csv."},
        {m::savesStoppedFolderNotLocked() + "\n" + m::importNotSaved(),
         "Saving stopped, since the folder could not be locked.\nThe import is not saved."},
        {m::plainEntryFileNotSealed(m::writeFailed()),
         "Error writing the file.\nThe data.dat of an older version could not be saved "
         "encrypted. Its data is shown, but no change is saved this time."},
        {"知らない行\n" + m::importNotSaved(), "知らない行\nThe import is not saved."},
        // A reason inside a line is the store's own text too.
        {m::backupFailed(m::diskFull()),
         "Cannot make a backup (backups: no space is left on "
         "the disk)."},
        {m::folderReadOnlyForThisRun(m::lockFileIsFolder()),
         "Cannot lock the folder (kagirio.lock: it is a folder).\nThe data in this folder can be "
         "read, but no change is saved this time."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storeFailure(c.japanese, Language::English), c.english);
        EXPECT_EQ(storeFailure(c.japanese, Language::Japanese), c.japanese);
    }
}

}  // namespace
}  // namespace kagirio::cli
