#include "windows/DataFolder.h"

#include "store/EntryFile.h"
#include "store/FileSystem.h"
#include "store/PasswordFile.h"

namespace kagirio::windows {

bool claimDataFolder(const store::FolderLock& lock, ui::Desktop& desktop) {
    if (lock.state() == store::FolderLock::State::TakenByAnotherCopy) {
        desktop.showMessage(QStringLiteral("カギリオはすでにこのフォルダーで起動しています。"));
        return false;
    }
    store::files::removeLeftovers(lock,
                                  {store::EntryFile::kFileName, store::PasswordFile::kFileName});
    return true;
}

}  // namespace kagirio::windows
