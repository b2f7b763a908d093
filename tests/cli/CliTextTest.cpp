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
        // Why backups/ cannot take a backup, the reasons of a save in place that may not last.
        {m::backupFailed(m::notAFolder()), "Cannot make a backup (backups: it is not a folder)."},
        {m::backupFailed(m::lockFileIsLink()),
         "Cannot make a backup (backups: it is a symbolic link)."},
        {m::backupFailed(m::noPermission()), "Cannot make a backup (backups: no permission)."},
        {m::backupFailed(m::errorNumber("4242")), "Cannot make a backup (backups: error 4242)."},
        {m::folderNotFlushed("data.dat", m::diskFull()) + "\n" + m::savedNotDurable(),
         "The file data.dat is written, but its folder could not be made sure on the disk (no "
         "space is left on the disk).\nThe change is saved, but may be lost if the power "
         "fails."},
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
