#include "store/FolderLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "store/PosixCalls.h"
#include "store/StoreError.h"

namespace kagirio::store {

namespace {

// Why kagirio.lock could not serve, from the error of the call that failed. lockFile: what
// lstat found in its place, or nullptr when nothing is there or the folder itself failed.
std::string reasonFor(int error, const struct stat* lockFile) {
    switch (error) {
        case EISDIR:
            return messages::lockFileIsFolder();
        case ELOOP:  // a link in its place, which is never followed
            return messages::lockFileIsLink();
        case EACCES:
        case EPERM:
            if (lockFile == nullptr) {
                return messages::folderNotWritable();
            }
            // Most often left by a start with sudo: root made the file, mode 0600.
            return lockFile->st_uid != ::geteuid() ? messages::lockFileOfAnotherUser()
                                                   : messages::lockFileNotOpenable();
        case ENOLCK:
        case EOPNOTSUPP:
            return messages::noLocksOnFileSystem();
        default:
            return messages::platformReason(error);
    }
}

}  // namespace

FolderLock::FolderLock() {
    fd_ = openLockFile();
    if (fd_ < 0) {
        return;
    }
    if (posixCalls().flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        posixCalls().close(std::exchange(fd_, -1));
        if (error == EWOULDBLOCK) {
            state_ = State::TakenByAnotherCopy;
        } else {
            becomeUnavailable(reasonFor(error, nullptr));
        }
        return;
    }
    // The lock file may well exist in a folder that is read-only by now (its mode, or a
    // read-only mount): holding the folder is then no use, since no save could be made in it.
    if (posixCalls().faccessat(AT_FDCWD, ".", W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        posixCalls().close(std::exchange(fd_, -1));
        becomeUnavailable(reasonFor(error, nullptr));
        return;
    }
    state_ = State::Held;
}

// Closing the only descriptor of the open file releases the lock; the file itself stays, since
// removing it could split two copies that start at the same moment onto two different files.
FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        posixCalls().close(fd_);
    }
}

// The file only carries the lock; it stays empty. A link in its place is not followed, so
// nothing is ever created elsewhere in its name. A lock file we may read but not write (mode
// 0400, another user's readable one, an immutable one, one on a read-only mount) still carries
// the lock: flock needs no write access, and every copy locks the same file.
int FolderLock::openLockFile() {
    const char* name = kFileName.c_str();
    const int fd = posixCalls().open(name, O_RDWR | O_CREAT | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        return fd;
    }
    int error = errno;
    struct stat lockFile {};
    if (posixCalls().lstat(name, &lockFile) != 0) {
        becomeUnavailable(reasonFor(error, nullptr));
        return -1;
    }
    if ((error == EACCES || error == EPERM || error == EROFS) && S_ISREG(lockFile.st_mode)) {
        const int readOnly = posixCalls().open(name, O_RDONLY | O_NOFOLLOW, 0);
        if (readOnly >= 0) {
            return readOnly;
        }
        error = errno;
    }
    becomeUnavailable(reasonFor(error, &lockFile));
    return -1;
}

void FolderLock::becomeUnavailable(std::string reason) {
    state_ = State::Unavailable;
    reason_ = std::move(reason);
}

}  // namespace kagirio::store
