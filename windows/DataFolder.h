#pragma once

#include "store/FolderLock.h"
#include "ui/Desktop.h"

namespace kagirio::windows {

// Takes the data folder (the current folder) for this run, before any file in it is read:
// two copies saving into one folder would lose each other's entries. False, after the user
// was told, when another copy already runs there; nothing in the folder is touched then.
// With the folder held, what a killed save left behind is removed. A folder that cannot be
// locked at all (read-only, say) is used without the lock and without that clean-up.
bool claimDataFolder(const store::FolderLock& lock, ui::Desktop& desktop);

}  // namespace kagirio::windows
