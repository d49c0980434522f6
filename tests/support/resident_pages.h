#pragma once
// What the system holds of a range of memory, for the tests of the tables
// that are written whole when they are sized.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The number of pages of [block, block + bytes) that are resident (-1 when
// the system cannot tell, for one because the range is not mapped).
inline long residentPages(const void* block, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> flags((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, flags.data()) != 0) return -1;
    long resident = 0;
    for (unsigned char flag : flags) resident += flag & 1;
    return resident;
}

// The pages of the range, as residentPages counts them.
inline long pagesOf(const void* block, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    return long((end - begin) / page);
}

// Gives the whole pages inside the range back to the system, which maps them
// again, zero-filled, at their next use: a range that nothing writes to
// afterwards stays without resident pages.
inline void dropPages(void* block, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// True when every byte of the range is zero.
inline bool allZero(const void* block, size_t bytes) {
    static const unsigned char zeros[4096] = {};
    const unsigned char* p = static_cast<const unsigned char*>(block);
    while (bytes > 0) {
        const size_t n = bytes < sizeof zeros ? bytes : sizeof zeros;
        if (std::memcmp(p, zeros, n) != 0) return false;
        p += n;
        bytes -= n;
    }
    return true;
}
