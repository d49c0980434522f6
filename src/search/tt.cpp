/*
 * Sizes, clears and frees the storage of the lock-free table. resizeWith gives back the old block
 * and rounds the request up to a power of two of megabytes. It then halves that size past the
 * build cap, and through any size that cannot be addressed or allocated, down to 1 MB. It aligns
 * the entries to 64 bytes and has the worker threads touch every page. clear zeroes the table only
 * when knownEmpty is unset, and release frees the block through the function that resizeWith last
 * stored.
 */
#include "search/tt.h"

#include <cstddef>
#include <cstdlib>

#include "foundation/build_config.h"
#include "foundation/log.h"
#include "foundation/out_of_memory.h"
#include "foundation/table_memory.h"

namespace {

// With 16-byte entries this is 2^20 / 16 = 65536 entries per megabyte.
constexpr uint64_t entriesPerMb = (uint64_t(1) << 20) / sizeof(TTEntry);

}  // namespace

// Doubles up to the first power of two that is not below the request. For example, 100 gives 128,
// 3 gives 4 and 64 stays 64.
uint64_t TranspositionTable::roundedMegabytes(int megabytes) {
    if (megabytes <= 1) return 1;
    uint64_t wanted = uint64_t(megabytes);
    uint64_t size = 1;
    while (size < wanted && size <= 16384) size *= 2;
    return size >= wanted ? size : 1;
}

bool TranspositionTable::representable(uint64_t megabytes, uint64_t sizeLimit) {
    // Above 2^32 / 65536 = 65536 MB the product could overflow. 65536 MB itself gives a count of
    // 2^32, which the next test refuses.
    if (megabytes == 0 || megabytes > (uint64_t(1) << 32) / entriesPerMb) return false;
    uint64_t count = megabytes * entriesPerMb;
    return count <= UINT32_MAX && count * sizeof(TTEntry) + 63 <= sizeLimit;
}

bool TranspositionTable::resize(int megabytes) {
    return resizeWith(megabytes, takeTableBlock, giveBackTableBlock);
}

void TranspositionTable::freeBlock(void* block, size_t) { std::free(block); }

bool TranspositionTable::resizeWith(int megabytes, void* (*allocateZeroed)(size_t bytes),
                                    void (*giveBack)(void* block, size_t bytes)) {
    release();
    age = 0;
    logger.log(LogInfo, "Init main hash table : %d Mb", megabytes);

    // Sizes above the build's cap, sizes this build cannot address and sizes
    // the system refuses are halved, so that the memory held is never smaller
    // than the entry count says.
    uint64_t wanted = roundedMegabytes(megabytes);
    uint64_t size = wanted;
    while (size > uint64_t(build::maxHashMb)) size /= 2;
    for (;;) {
        if (representable(size, SIZE_MAX)) {
            entryCount = uint32_t(size * entriesPerMb);
            // entryCount is a power of two, so this mask keeps every index bit but the low two.
            // For example, 65536 entries give 0xFFFC, and key & mask is always the first of a
            // four-entry bucket.
            indexMask = entryCount - 4;
            memory = allocateZeroed(allocationBytes());
            if (memory != nullptr) break;
        }
        // release already set entries to null, so after this failure probes miss and stores return
        // at once. The count and mask still describe 1 MB.
        if (size <= 1) {
            entryCount = uint32_t(entriesPerMb);
            indexMask = entryCount - 4;
            reportOutOfMemory("Hash table");
            return false;
        }
        size /= 2;
    }
    if (size != wanted) logger.log(LogWarning, "Hash table : using %u Mb", unsigned(size));

    // This is stored only on success, so release never hands a null block to it.
    giveBackMemory = giveBack;

    // Rounds up to the next multiple of 64. The 63 slack bytes in allocationBytes keep the aligned
    // table inside the block.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + 63) & ~uintptr_t(63);
    entries = reinterpret_cast<TTEntry*>(aligned);
    // The memory is zero already; writing one word of every page now makes
    // it resident before any search needs it.
    touchShared(entries, tableBytes(), workers);
    knownEmpty.store(true, std::memory_order_relaxed);
    return true;
}

void TranspositionTable::clear() {
    age = 0;
    // A table with no memory, or one nothing has written since it was zeroed, has nothing to
    // clear.
    if (entries == nullptr || knownEmpty.load(std::memory_order_relaxed)) return;
    zeroShared(entries, tableBytes(), workers);
    knownEmpty.store(true, std::memory_order_relaxed);
}

void TranspositionTable::release() {
    if (memory != nullptr) giveBackMemory(memory, allocationBytes());
    memory = nullptr;
    entries = nullptr;
    // A later resize sets the flag again once its fresh zeroed block is in place.
    knownEmpty.store(false, std::memory_order_relaxed);
}
