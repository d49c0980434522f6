#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/kept_blocks.h"
#include "foundation/table_memory.h"
#include "foundation/thread.h"
#include "support/resident_pages.h"

namespace {

constexpr size_t Page = 4096;
constexpr size_t Guard = 64;

// Sizes that meet no page and no share boundary evenly, from an odd offset.
TEST(SharedWork, ZeroingCoversEveryByteOfTheBlockAndNothingAroundIt) {
    const size_t sizes[] = {1, Page - 1, Page + 1, 3 * Page + 17, (size_t(1) << 20) + 12345};
    const int workerCounts[] = {1, 2, 3, 7};
    for (size_t bytes : sizes) {
        for (int workers : workerCounts) {
            for (size_t minShare : {size_t(1), Page}) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, " << workers << " workers, "
                                                << minShare << " bytes a share at least");
                std::vector<unsigned char> buffer(bytes + 2 * Guard + 5, 0xaa);
                unsigned char* block = buffer.data() + Guard + 5;
                std::memset(block, 0x5c, bytes);
                zeroShared(block, bytes, workers, minShare);
                EXPECT_TRUE(allZero(block, bytes));
                for (size_t i = 0; i < Guard + 5; i++) ASSERT_EQ(buffer[i], 0xaa) << i;
                for (size_t i = Guard + 5 + bytes; i < buffer.size(); i++)
                    ASSERT_EQ(buffer[i], 0xaa) << i;
            }
        }
    }
}

TEST(SharedWork, TheWorkIsSharedByTheWorkersAskedFor) {
    std::vector<unsigned char> buffer((size_t(1) << 20) + 12345, 0x5c);
    const int before = Thread::nextId();
    zeroShared(buffer.data(), buffer.size(), 3, Page);
    EXPECT_EQ(Thread::nextId() - before, 2);  // two helpers beside the caller
    EXPECT_TRUE(allZero(buffer.data(), buffer.size()));

    // Shares never fall below their least size: one worker for a small block.
    const int again = Thread::nextId();
    zeroShared(buffer.data(), buffer.size(), 8, buffer.size());
    EXPECT_EQ(Thread::nextId(), again);
}

// A table of huge pages is shared at their boundaries: a huge page that two
// threads wrote would be faulted in by one while the other waited. Smaller
// shares meet at base pages.
TEST(SharedWork, SharesMeetAtTheBoundariesOfTheirPages) {
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    struct Case {
        size_t bytes;
        int workers;
        size_t minShare;
        uintptr_t boundary;
    };
    const Case cases[] = {
        {(size_t(100) << 20) + 12345, 7, MinShareBytes, HugePage},
        {(size_t(37) << 20) + 4096 * 3, 4, MinShareBytes, HugePage},
        {(size_t(1) << 20) + 12345, 3, Page, Page},
    };
    // Where a table of huge pages starts; nothing is written there.
    char* const start = reinterpret_cast<char*>(uintptr_t(64) * HugePage);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.workers << " workers");
        const ShareBounds bounds = shareBounds(start, c.bytes, c.workers, c.minShare);
        ASSERT_EQ(bounds.count, size_t(c.workers));
        EXPECT_EQ(bounds.at[0], start);
        EXPECT_EQ(bounds.at[bounds.count], start + c.bytes);
        for (size_t i = 1; i < bounds.count; i++) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bounds.at[i]) % c.boundary, 0u) << "bound " << i;
            EXPECT_GT(bounds.at[i], bounds.at[i - 1]) << "share " << i - 1 << " is empty";
        }
    }
    // More workers than shares can be held: the block is cut into as many
    // as there is room for.
    const ShareBounds most = shareBounds(start, size_t(1) << 30, 1000, Page);
    ASSERT_EQ(most.count, size_t(MaxShares));
    EXPECT_EQ(most.at[MaxShares], start + (size_t(1) << 30));
}

TEST(SharedWork, TouchingMakesEveryPageOfAFreshBlockResident) {
    const size_t bytes = 37 * Page + 100;
    void* mapped = mmap(nullptr, 40 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* block = static_cast<char*>(mapped) + 3 * Page / 2;  // mid-page
    ASSERT_EQ(residentPages(block, bytes), 0);
    touchShared(block, bytes, 3, Page);
    EXPECT_EQ(residentPages(block, bytes), pagesOf(block, bytes));
    EXPECT_TRUE(allZero(block, bytes));
    munmap(mapped, 40 * Page);
}

// "hg" among the VmFlags of the mapping that holds `address`: advised as
// huge pages.
bool advisedHuge(const void* address) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(' ') > 8) {
            const auto at = reinterpret_cast<uintptr_t>(address);
            inside = from <= at && at < to;
        } else if (inside && line.compare(0, 8, "VmFlags:") == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    return false;
}

TEST(TableBlocks, LargeBlocksStartOnAHugePageAndAreMappedAtTheirFirstWrite) {
    const size_t bytes = (size_t(64) << 20) + 63;
    void* block = takeTableBlock(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t(2) << 20), 0u);
    EXPECT_EQ(residentPages(block, bytes), 0);
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        EXPECT_TRUE(advisedHuge(block));
    }
    static_cast<char*>(block)[bytes - 1] = 1;  // the whole block is usable
    giveBackTableBlock(block, bytes);
    EXPECT_EQ(residentPages(block, bytes), -1);  // unmapped
}

TEST(TableBlocks, SmallBlocksAreKeptForTheNextTableOfTheirSize) {
    const size_t bytes = (size_t(1) << 20) + 63;
    ASSERT_LE(bytes, KeptBlockBytes);
    void* block = takeTableBlock(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, bytes);
    giveBackTableBlock(block, bytes);
    void* again = takeTableBlock(bytes);
    EXPECT_EQ(again, block);
    EXPECT_TRUE(allZero(again, bytes));
    giveBackTableBlock(again, bytes);
}

}  // namespace
