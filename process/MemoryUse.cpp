#include "process/MemoryUse.h"

#include <malloc.h>

namespace kagirio::process {

void shareOneHeap() {
    // Best effort: glibc's allocator takes this; another allocator goes its own way.
    (void)mallopt(M_ARENA_MAX, 1);
}

void returnFreedMemory() {
    (void)malloc_trim(0);
}

}  // namespace kagirio::process
