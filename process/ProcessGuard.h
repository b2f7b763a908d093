#pragma once

namespace kagirio::process {

// Keeps the process's memory, which holds passwords while it runs, out of core dumps and
// away from other processes of the same user (no ptrace attach).
void keepSecretsOutOfCoreDumps();

}  // namespace kagirio::process
