#pragma once
// A file system of a test's own, mounted on a new directory and unmounted
// when the test ends however it ends: a small one to fill, or one of a kind
// the machine's own disks are not. Mounting needs root; `mounted` says
// whether it was.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

class MountedDisk {
public:
    // A file system of `type` mounted at `path`, a directory made here, with
    // the mount `options`.
    MountedDisk(const std::string& path, const char* type, const std::string& options) : path_(path) {
        mounted_ = mkdir(path.c_str(), 0755) == 0 && mount(type, path.c_str(), type, 0, options.c_str()) == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~MountedDisk() {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    // The options of a tmpfs of `pages` memory pages.
    static std::string tmpfsOptions(long pages) {
        return "size=" + std::to_string(pages * sysconf(_SC_PAGESIZE)) + ",mode=0755";
    }

    bool mounted() const { return mounted_; }
    int error() const { return error_; }

    // Writes a file of whole pages until the disk refuses one: ENOSPC when
    // the disk was filled. Only for a file system of a limited size.
    int fill(const std::string& name) const {
        const int fd = open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return errno;
        const std::vector<char> page(size_t(sysconf(_SC_PAGESIZE)), 'x');
        int error = 0;
        while (error == 0) {
            if (write(fd, page.data(), page.size()) < 0)
                error = errno;
        }
        close(fd);
        return error;
    }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};
