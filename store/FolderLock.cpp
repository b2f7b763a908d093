#include "store/FolderLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "store/PosixCalls.h"

namespace kagirio::store {

namespace {

// Why kagirio.lock could not serve, from the error of the call that failed. lockFile: what
// lstat found in its place, or nullptr when nothing is there or the folder itself failed.
Cause reasonFor(int error, const struct stat* lockFile) {
    switch (error) {
        case EISDIR:
            return {Reason::IsFolder, error};
        case ELOOP:  // a link in its place, which is never followed
            return {Reason::IsLink, error};
        case EACCES:
        case EPERM:
            if (lockFile == nullptr) {
                return {Reason::FolderNotWritable, error};
            }
            // Most often left by a start with sudo: root made the file, mode 0600.
            return {
                lockFile->st_uid != ::geteuid() ? Reason::OwnedByAnotherUser : Reason::NotOpenable,
                error};
        case ENOLCK:
        case EOPNOTSUPP:
            return {Reason::NoLocksOnFileSystem, error};
        default:
            return systemError(error);
    }
}

// The companion's mark: a read lock on the lock file's first byte, held by its open file (an
// open file description lock, apart from flock's), so the kernel drops it with the hold.
struct flock companionMark(short type) {
    struct flock mark {};
    mark.l_type = type;
    mark.l_whence = SEEK_SET;
    mark.l_start = 0;
    mark.l_len = 1;
    return mark;
}

// Whether the process holding the lock file marked itself the companion. A read lock there
// is what keeps a write lock out.
bool companionMarked(int fd) {
    struct flock probe = companionMark(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder, Holder holder) {
    fd_ = openLockFile((folder / kFileName).string());
    if (fd_ < 0) {
        return;
    }
    if (posixCalls().flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        takenByCompanion_ = error == EWOULDBLOCK && companionMarked(fd_);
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
    if (posixCalls().faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        posixCalls().close(std::exchange(fd_, -1));
        becomeUnavailable(reasonFor(error, nullptr));
        return;
    }
    state_ = State::Held;
    if (holder == Holder::Companion) {
        // Only the message of a window started meanwhile depends on it: a mark that cannot be
        // made leaves that window with the message of a second window.
        const struct flock mark = companionMark(F_RDLCK);
        (void)::fcntl(fd_, F_OFD_SETLK, &mark);
    }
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
int FolderLock::openLockFile(const std::string& path) {
    const char* name = path.c_str();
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

void FolderLock::becomeUnavailable(Cause reason) {
    state_ = State::Unavailable;
    reason_ = reason;
}

}  // namespace kagirio::store
