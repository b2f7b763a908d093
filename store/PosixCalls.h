#pragma once

#include <sys/types.h>

namespace kagirio::store {

// The POSIX calls the file code makes, as a table, so a test can make any one of them fail.
// Production code never changes it.
struct PosixCalls {
    int (*mkstemp)(char* nameTemplate);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* name);
};

PosixCalls& posixCalls();  // the table in use

}  // namespace kagirio::store
