#pragma once

namespace kagirio::process {

// The program holds little memory for long, and a few threads for a moment (a key derivation):
// one heap for all of them keeps what a worker used from staying with the worker's own heap.
void shareOneHeap();
// Gives the heap's free pages back to the system, after a moment that freed a lot (a login:
// the file read, opened and loaded, and the derivation's copies).
void returnFreedMemory();

}  // namespace kagirio::process
