#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/PosixCalls.h"

namespace kagirio::testing {

// Only the flush of a folder fails, after the new file is in place, as it does on an I/O
// error, while it lives.
class FolderNotFlushed {
  public:
    FolderNotFlushed() : saved_(store::posixCalls()) {
        store::posixCalls().fsync = [](int fd) {
            struct stat status {};
            if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
    }
    FolderNotFlushed(const FolderNotFlushed&) = delete;
    FolderNotFlushed& operator=(const FolderNotFlushed&) = delete;
    ~FolderNotFlushed() { store::posixCalls() = saved_; }

  private:
    const store::PosixCalls saved_;
};

}  // namespace kagirio::testing
