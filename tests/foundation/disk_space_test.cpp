// Room made for a file about to be written over: the blocks are reserved
// without the file growing, a full disk refuses them with the file as it
// was, and a file system that can neither reserve nor count its blocks lets
// the writes go on.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/disk_space.h"
#include "launch/temp_dir.h"
#include "support/mounted_disk.h"

namespace {

enum class Disk {
    Temporary,  // the one the temporary directory is on
    Full,       // a tmpfs of 16 pages, filled to the last block
    Ramfs,      // reserves no blocks and counts none
};

struct ReservationCase {
    const char* name;
    Disk disk;
    int result;           // of the reservation
    bool blocksReserved;  // the file then holds blocks for the whole size; else the blocks it held
    bool sizeLimited;     // the process may write files of 64 KB at most
};

const ReservationCase reservationCases[] = {
    {"OnTheTemporaryDisk", Disk::Temporary, 0, true, false},
    {"OnAFullDisk", Disk::Full, ENOSPC, false, false},
    {"OnRamfs", Disk::Ramfs, 0, false, false},
    // The writes would be cut off at the limit, so nothing is reserved.
    {"BeyondTheFileSizeLimit", Disk::Temporary, EFBIG, false, true},
};

void PrintTo(const ReservationCase& c, std::ostream* out) { *out << c.name; }

class DiskSpace : public testing::TestWithParam<ReservationCase> {};

}  // namespace

TEST_P(DiskSpace, IsReservedBeyondTheEndWithoutChangingTheFileLength) {
    const ReservationCase& c = GetParam();
    TempDir dir("vorlix_space");
    ASSERT_FALSE(dir.path.empty());
    std::string directory = dir.path;
    std::unique_ptr<MountedDisk> disk;
    if (c.disk != Disk::Temporary) {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a file system needs root";
        directory = dir.path + "/disk";
        disk.reset(new MountedDisk(directory, c.disk == Disk::Full ? "tmpfs" : "ramfs",
                                   c.disk == Disk::Full ? MountedDisk::tmpfsOptions(16) : "mode=0755"));
        if (!disk->mounted())
            GTEST_SKIP() << "no file system could be mounted: " << std::strerror(disk->error());
    } else {
        const int probe = open((directory + "/probe").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(probe, 0);
        const bool reserves = fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
        close(probe);
        if (!reserves)
            GTEST_SKIP() << "the temporary directory's file system reserves no blocks past a file's end";
    }
    const std::string contents(100, 'o');
    const std::string path = directory + "/file";
    {
        std::ofstream(path, std::ios::binary) << contents;
    }
    if (c.disk == Disk::Full) {
        ASSERT_EQ(disk->fill("filler"), ENOSPC);
    }
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat before;
    ASSERT_EQ(fstat(fd, &before), 0);
    const off_t size = off_t(1) << 20;  // more than the whole of the small disk

    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    if (c.sizeLimited) {
        struct rlimit lowered = limit;
        lowered.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    const int result = reserveDiskSpace(fd, size);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(result, c.result);

    struct stat after;
    EXPECT_EQ(fstat(fd, &after), 0);
    close(fd);
    EXPECT_EQ(after.st_size, before.st_size);
    if (c.blocksReserved) {
        EXPECT_GE(uint64_t(after.st_blocks) * 512, uint64_t(size));
    } else {
        EXPECT_EQ(after.st_blocks, before.st_blocks);
    }
    const std::string bytes = dir.read(c.disk == Disk::Temporary ? "file" : "disk/file");
    EXPECT_TRUE(bytes == contents) << "the file's bytes changed: " << bytes.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskSpace, testing::ValuesIn(reservationCases),
                         [](const testing::TestParamInfo<ReservationCase>& info) { return info.param.name; });
