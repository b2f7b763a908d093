#include "store/FolderLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "store/PosixCalls.h"

namespace kagirio::store {

FolderLock::FolderLock() {
    // The file only carries the lock; it stays empty. A link in its place is not followed, so
    // nothing is ever created elsewhere in its name.
    fd_ = posixCalls().open(kFileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
        return;
    }
    if (posixCalls().flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::TakenByAnotherCopy : State::Unavailable;
    posixCalls().close(fd_);
    fd_ = -1;
}

// Closing the only descriptor of the open file releases the lock; the file itself stays, since
// removing it could split two copies that start at the same moment onto two different files.
FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        posixCalls().close(fd_);
    }
}

}  // namespace kagirio::store
