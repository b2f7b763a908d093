#pragma once

#include <errno.h>

#include "store/PosixCalls.h"

namespace kagirio::store::testing {

// Swaps entries of the POSIX call table for the life of the object, then puts the real
// ones back, so one test's fault never leaks into the next.
class PosixFaults {
  public:
    PosixFaults() : saved_(posixCalls()) {}
    PosixFaults(const PosixFaults&) = delete;
    PosixFaults& operator=(const PosixFaults&) = delete;
    ~PosixFaults() { posixCalls() = saved_; }

    const PosixCalls& real() const { return saved_; }

  private:
    PosixCalls saved_;
};

// A call that fails as a full disk would.
template <typename... Args>
int failWithNoSpace(Args...) {
    errno = ENOSPC;
    return -1;
}

}  // namespace kagirio::store::testing
