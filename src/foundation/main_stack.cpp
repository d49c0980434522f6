#include "foundation/main_stack.h"

#include <alloca.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>

namespace {

// Kept free at the far end of the stack's limit: the frames of the growing
// call itself, and the gap the system keeps below a stack.
constexpr size_t FarEndBytes = size_t(64) << 10;

// Each step down is well under 2 MB: a move of the stack pointer that large
// at once is what memory checkers (valgrind's memcheck among them) take for a
// switch to another stack, after which they report the writes here as
// errors.
constexpr size_t StepBytes = size_t(256) << 10;

// One write at the far end of each step's block makes the system map the
// stack down to it; the pages between are mapped when first used, now
// within the stack.
__attribute__((noinline)) void reachDown(size_t bytes) {
    const size_t step = bytes < StepBytes ? bytes : StepBytes;
    volatile char* deepest = static_cast<volatile char*>(alloca(step));
    deepest[0] = 0;
    if (bytes > step) reachDown(bytes - step);
    deepest[step - 1] = 0;  // keeps this step's block in place below the next
}

// True when `bytes` more of address space can be had now: tried with a
// mapping that is never used and is given back at once. Inaccessible and
// unreserved, it counts against the address-space limit only, as the stack
// does, and not against a data limit (ulimit -d), which the stack is not
// under.
bool addressSpaceRoom(size_t bytes) {
    void* probe =
        mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, bytes);
    return true;
}

}  // namespace

bool growMainStack(size_t bytes) {
    char frame = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&frame);
    // Where the stack's limit ends; without it the stack is left to grow on
    // demand, as a reach past the limit would end the program.
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return true;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) return true;
    const uintptr_t floor = reinterpret_cast<uintptr_t>(lowest) + FarEndBytes;
    const size_t depth = here <= floor ? 0 : here - floor < bytes ? size_t(here - floor) : bytes;
    if (depth == 0) return true;
    if (!addressSpaceRoom(depth)) return false;
    reachDown(depth);
    return true;
}
