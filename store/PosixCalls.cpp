#include "store/PosixCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace kagirio::store {

namespace {

// The program opens URLs in child processes; none of them may inherit a file we write.
int makeTemporary(char* nameTemplate) {
    return ::mkostemp(nameTemplate, O_CLOEXEC);
}

}  // namespace

PosixCalls& posixCalls() {
    static PosixCalls calls{
        .mkstemp = makeTemporary,
        .write = ::write,
        .fsync = ::fsync,
        .close = ::close,
        .rename = ::rename,
        .unlink = ::unlink,
    };
    return calls;
}

}  // namespace kagirio::store
