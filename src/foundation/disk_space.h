#pragma once
// Room on the disk for a file about to be written over in place: with no
// copy to fall back on, a write that ran out of room part of the way would
// leave it spoilt, so the room is made sure of before its first byte
// changes.

#include <sys/types.h>

// Gives the file open at `fd` the disk blocks for its first `size` bytes
// without changing its length, so that a process ended before it writes
// leaves the file as it was. The blocks the file holds count: a size no
// larger than the file's always fits. 0 when the blocks are there, or when
// the file system can neither reserve them nor tell its free space (a write
// then reports any lack of room itself). Otherwise the errno value that
// refused them (ENOSPC, or EDQUOT, when they do not fit; EFBIG for a size
// beyond the file system's or the process's file-size limit), with the
// file's length as it was.
int reserveDiskSpace(int fd, off_t size);
