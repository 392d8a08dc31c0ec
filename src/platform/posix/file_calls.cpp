/*
 * Each wrapper passes its arguments straight to one system call and returns its result with errno
 * untouched, leaving failures and retries to the caller; the table gathers them with the lease
 * check.
 */
#include "platform/posix/file_calls.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/posix/write_lease.h"

namespace {

// Plain functions where the C library's are macros or take more than the
// table says.
int SystemFstat(int fd, struct stat* status) {
    return fstat(fd, status);
}

int SystemExtentMap(int fd, struct fiemap* map) {
    // The map carries the wanted range in and the extents found back out.
    return ioctl(fd, FS_IOC_FIEMAP, map);
}

int SystemFstatfs(int fd, struct statfs* system) {
    return fstatfs(fd, system);
}

int SystemFstatvfs(int fd, struct statvfs* space) {
    return fstatvfs(fd, space);
}

int SystemFallocate(int fd, int mode, off_t offset, off_t length) {
    // Unlike posix_fallocate, this fails with errno set rather than writing blocks where the file
    // system cannot reserve.
    return fallocate(fd, mode, offset, length);
}

ssize_t SystemPread(int fd, void* buffer, std::size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}

int SystemFutimens(int fd, const struct timespec times[2]) {
    return futimens(fd, times);
}

int SystemMadvise(void* address, std::size_t length, int advice) {
    return madvise(address, length, advice);
}

off_t SystemLseek(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}

int SystemFtruncate(int fd, off_t length) {
    return ftruncate(fd, length);
}

}  // namespace

// Filled by position, in FileCalls' order: a member added last there without an entry here would
// be null.
const FileCalls kSystemFileCalls = {
    SystemFstat,     SystemLseek,   SystemFallocate, SystemExtentMap, SystemFstatfs,
    SystemFstatvfs,  SystemPread,   SystemFtruncate, SystemFutimens,  SystemMadvise,
    WriteLeaseHeld,
};
