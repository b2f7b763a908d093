#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "store/Fault.h"

namespace kagirio::store {

// One copy of the program per data folder: an exclusive advisory lock (flock) on a file in that
// folder, tried once without waiting. The lock belongs to the open file, so the kernel
// drops it when the process ends, however it ends: a crash never leaves the folder locked.
class FolderLock {
  public:
    static inline const std::string kFileName = "kagirio.lock";

    enum class State {
        Held,                // this process holds the folder, and may write in it
        TakenByAnotherCopy,  // another process holds it
        // No lock can be had (the lock file is a folder or a link, another user's, on a file
        // system without locks), or the folder cannot be written at all: reason() says which.
        Unavailable,
    };

    // Which front end holds the folder. The companion marks its hold (a read lock on the lock
    // file's first byte, dropped by the kernel with the hold), so a window started meanwhile
    // can say that it is the companion that holds the folder, not another window.
    enum class Holder { Window, Companion };

    // folder: the data folder, as the book was given it.
    explicit FolderLock(const std::filesystem::path& folder, Holder holder = Holder::Window);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();  // releases the lock

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    // Why the lock is Unavailable (Problem::CannotLockFolder); nullopt in the other states.
    const std::optional<Cause>& reason() const { return reason_; }
    // Taken by another process that marked itself the companion.
    bool takenByCompanion() const { return takenByCompanion_; }

  private:
    int openLockFile(const std::string& path);
    void becomeUnavailable(Cause reason);

    int fd_ = -1;
    State state_ = State::Unavailable;
    std::optional<Cause> reason_;
    bool takenByCompanion_ = false;
};

}  // namespace kagirio::store
