#pragma once

#include <string>

namespace kagirio::store {

// One copy of the program per data folder: an exclusive advisory lock (flock) on a file in the
// current folder, tried once without waiting. The lock belongs to the open file, so the kernel
// drops it when the process ends, however it ends: a crash never leaves the folder locked.
class FolderLock {
  public:
    static inline const std::string kFileName = "kagirio.lock";

    enum class State {
        Held,                // this process holds the folder
        TakenByAnotherCopy,  // another process holds it
        Unavailable,         // the lock file cannot be made or locked (a read-only folder)
    };

    FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();  // releases the lock

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }

  private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace kagirio::store
