#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/FileSystem.h"

namespace kagirio::store {

// The versions of "data.dat" that saves replaced, kept in the folder "backups" of the data
// folder (made 0700) as "data-YYYYMMDD-HHMMSS-NNN.dat": the local time of the save with its
// milliseconds, so that the names sort as the saves were made. A backup is the old file itself,
// sealed under the master password of its time, given a second name where the file system
// allows (no copy), copied (0600, flushed) where it does not. No name is ever taken twice nor
// given out earlier than the newest one there (a clock set back, the end of summer time): the
// next free millisecond after it is taken then. The newest kKept by name stay; older files of
// exactly this form go, nothing else in the folder is touched. Only a sealed file is kept: an
// older version's plain file holds the passwords in the clear. Used only by a save, which the
// folder's lock guards.
class Backups {
  public:
    static inline const std::string kFolderName = "backups";
    static constexpr std::size_t kKept = 10;

    // Exactly the form of a backup's name (without the folder).
    static bool isBackupName(std::string_view name);

    // What a save does with the file it replaces: keeps it first, and takes that back when the
    // save then fails. A backup that cannot be made stops the save with
    // "バックアップを作成できません（backups: <why>）".
    files::OldVersionStep step();
    // Once the save went through: removes the oldest backups beyond kKept (best effort: one that
    // cannot be removed now goes at a later save).
    void prune();

  private:
    void keep(const std::string& target);
    void forget() noexcept;

    std::vector<std::string> names_;   // the backups' names before this save
    std::optional<std::string> made_;  // what this save made, with the folder
};

}  // namespace kagirio::store
