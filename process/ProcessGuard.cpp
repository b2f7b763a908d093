#include "process/ProcessGuard.h"

#include <sys/prctl.h>

namespace kagirio::process {

void keepSecretsOutOfCoreDumps() {
    // Best effort: the program still works where the kernel refuses.
    (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace kagirio::process
