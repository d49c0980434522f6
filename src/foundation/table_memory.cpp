#include "foundation/table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/kept_blocks.h"
#include "foundation/thread.h"

namespace {

// The base page of x86; the shares meet on its boundaries.
constexpr uintptr_t PageBytes = 4096;
constexpr uintptr_t HugePageBytes = uintptr_t(2) << 20;

// The helpers only run a loop over their share: a small stack is plenty, and
// a 32-bit build keeps its address space for the table.
constexpr size_t HelperStackBytes = size_t(256) << 10;

char* roundDown(char* p, uintptr_t unit) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(unit - 1));
}

char* roundUp(char* p, uintptr_t unit) { return roundDown(p + (unit - 1), unit); }

size_t mappedBytes(size_t bytes) { return (bytes + (PageBytes - 1)) & ~size_t(PageBytes - 1); }

void* mapBlock(size_t bytes) {
    const size_t length = mappedBytes(bytes);
    // Room to move the start to a huge-page boundary.
    const size_t slack = HugePageBytes - PageBytes;
    if (length < bytes || length > SIZE_MAX - slack) return nullptr;
    void* mapped = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    // Only the aligned block stays mapped: the slack never holds memory.
    char* const start = static_cast<char*>(mapped);
    char* const block = roundUp(start, HugePageBytes);
    char* const end = start + length + slack;
    if (block > start) munmap(start, size_t(block - start));
    if (end > block + length) munmap(block + length, size_t(end - (block + length)));
#ifdef MADV_HUGEPAGE
    // A system that offers no huge pages refuses the advice: the block is
    // then mapped page by page, which is slower but as correct.
    madvise(block, length, MADV_HUGEPAGE);
#endif
    return block;
}

using Work = void (*)(char* begin, char* end);

void zeroRange(char* begin, char* end) { std::memset(begin, 0, size_t(end - begin)); }

void touchRange(char* begin, char* end) {
    // The first write to a page maps it (zero-filled); one write per page
    // is enough.
    for (char* p = begin; p < end; p = roundDown(p, PageBytes) + PageBytes)
        *static_cast<volatile char*>(p) = 0;
}

class ShareWorker : public Thread {
public:
    ShareWorker(Work job, char* from, char* to) : work(job), begin(from), end(to) {}
    ~ShareWorker() override { join(); }
    void run() override { work(begin, end); }

    const Work work;
    char* const begin;
    char* const end;
};

void share(void* block, size_t bytes, int workers, size_t minShare, Work work) {
    if (block == nullptr || bytes == 0) return;
    const ShareBounds bounds = shareBounds(static_cast<char*>(block), bytes, workers, minShare);
    const size_t count = bounds.count;
    if (count == 1) {
        work(bounds.at[0], bounds.at[1]);
        return;
    }

    // The caller takes share 0; a helper that cannot be had leaves its share
    // to the caller too.
    std::unique_ptr<ShareWorker> helpers[MaxShares];
    for (size_t i = 1; i < count; i++) {
        if (bounds.at[i] == bounds.at[i + 1]) continue;
        helpers[i].reset(new (std::nothrow) ShareWorker(work, bounds.at[i], bounds.at[i + 1]));
        if (helpers[i] && !helpers[i]->start(HelperStackBytes)) helpers[i].reset();
    }
    work(bounds.at[0], bounds.at[1]);
    for (size_t i = 1; i < count; i++)
        if (!helpers[i]) work(bounds.at[i], bounds.at[i + 1]);
    // Leaving joins every helper.
}

}  // namespace

ShareBounds shareBounds(char* begin, size_t bytes, int workers, size_t minShare) {
    uint64_t shares = workers < 1 ? 1 : workers > MaxShares ? MaxShares : uint64_t(workers);
    const uint64_t most = minShare == 0 ? bytes : bytes / minShare;
    if (shares > most) shares = most < 1 ? 1 : most;
    // Shares of huge-page size or more meet at huge-page boundaries, where a
    // table of huge pages has them: a huge page written by two threads would
    // be faulted in by one while the other waits for it.
    const uintptr_t unit = minShare >= HugePageBytes ? HugePageBytes : PageBytes;
    ShareBounds bounds;
    bounds.count = size_t(shares);
    bounds.at[0] = begin;
    bounds.at[bounds.count] = begin + bytes;
    for (size_t i = 1; i < bounds.count; i++) {
        char* at = roundDown(begin + size_t(uint64_t(bytes) * i / shares), unit);
        bounds.at[i] = at < bounds.at[i - 1] ? bounds.at[i - 1] : at;
    }
    return bounds;
}

void* takeTableBlock(size_t bytes) {
    if (bytes <= KeptBlockBytes) return takeZeroedBlock(bytes);
    return mapBlock(bytes);
}

void giveBackTableBlock(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes <= KeptBlockBytes) {
        giveBackBlock(block, bytes, alignof(std::max_align_t));
        return;
    }
    munmap(block, mappedBytes(bytes));
}

void zeroShared(void* block, size_t bytes, int workers, size_t minShare) {
    share(block, bytes, workers, minShare, zeroRange);
}

void touchShared(void* block, size_t bytes, int workers, size_t minShare) {
    share(block, bytes, workers, minShare, touchRange);
}
