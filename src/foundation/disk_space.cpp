#include "foundation/disk_space.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

int reserveDiskSpace(int fd, off_t size) {
    struct stat before;
    if (fstat(fd, &before) != 0)
        return errno;
    // Writes beyond the process's file-size limit would stop part of the
    // way through (a reservation that keeps the length is not held to it).
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        uint64_t(size) > uint64_t(limit.rlim_cur))
        return EFBIG;
    // The blocks past the end stay unwritten until the writes reach them; the
    // length the readers see changes only with the writes.
    int reserved;
    while ((reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size)) != 0 && errno == EINTR) {
    }
    if (reserved == 0)
        return 0;
    const int error = errno;
    // A reservation that failed part of the way may have left blocks past
    // the end: cutting the file at its own length gives them back.
    struct stat after;
    if (fstat(fd, &after) == 0 && (after.st_size > before.st_size || after.st_blocks > before.st_blocks))
        (void)!ftruncate(fd, before.st_size);
    // No room for the user, or a file larger than the file system allows:
    // the writes would fail the same way part of the way through.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return error;
    // A file system that reserves no blocks (or not this way): its free
    // space, where it tells one, is weighed against the blocks the file needs
    // beyond those it holds. One that counts no blocks at all (a file system
    // in memory without a size) tells nothing.
    struct statvfs disk;
    if (fstatvfs(fd, &disk) != 0 || disk.f_blocks == 0 || disk.f_frsize == 0)
        return 0;
    const uint64_t unit = disk.f_frsize;
    const uint64_t wanted = (uint64_t(size) + unit - 1) / unit * unit;
    const uint64_t held = uint64_t(before.st_blocks) * 512;
    const uint64_t available = uint64_t(geteuid() == 0 ? disk.f_bfree : disk.f_bavail) * unit;
    return wanted > held && wanted - held > available ? ENOSPC : 0;
}
