#include "foundation/table_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
    char* const begin = static_cast<char*>(block);
    char* const end = begin + bytes;
    uint64_t shares = workers < 1 ? 1 : uint64_t(workers);
    const uint64_t most = minShare == 0 ? bytes : bytes / minShare;
    if (shares > most) shares = most < 1 ? 1 : most;
    if (shares == 1) {
        work(begin, end);
        return;
    }

    // Share i runs from bounds[i] to bounds[i + 1]; the caller takes share 0.
    const int count = int(shares);
    std::vector<char*> bounds(size_t(count) + 1);
    bounds[0] = begin;
    bounds[size_t(count)] = end;
    for (int i = 1; i < count; i++) {
        char* at = roundDown(begin + size_t(uint64_t(bytes) * uint64_t(i) / shares), PageBytes);
        bounds[size_t(i)] = at < bounds[size_t(i) - 1] ? bounds[size_t(i) - 1] : at;
    }
    std::vector<std::unique_ptr<ShareWorker>> helpers;
    std::vector<int> leftOver;
    helpers.reserve(size_t(count) - 1);
    for (int i = 1; i < count; i++) {
        if (bounds[size_t(i)] == bounds[size_t(i) + 1]) continue;
        helpers.emplace_back(new ShareWorker(work, bounds[size_t(i)], bounds[size_t(i) + 1]));
        if (!helpers.back()->start(HelperStackBytes)) {
            helpers.pop_back();
            leftOver.push_back(i);
        }
    }
    work(bounds[0], bounds[1]);
    for (int i : leftOver) work(bounds[size_t(i)], bounds[size_t(i) + 1]);
    helpers.clear();  // joins every helper
}

}  // namespace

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
