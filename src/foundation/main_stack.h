#pragma once
// The main thread's stack. Every other thread of the engine gets its stack
// whole when it is made; the main thread's, which the system grows on demand,
// is grown once, at start-up, to the size a search thread has. The main
// thread is thread 0 of every search: grown in the middle of one under an
// address-space limit (ulimit -v) that has no room left, as when the
// transposition table, which halves until it fits, has taken the rest, it
// would end the program with SIGSEGV.

#include <cstddef>

// Grows the calling thread's stack, which must be the main thread's, to
// `bytes` below the caller's frame, or as far as its limit (ulimit -s)
// allows. False, with nothing grown, when the address space has no room for
// it.
bool growMainStack(size_t bytes);
