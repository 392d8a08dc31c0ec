// The system calls the disk-room code makes (measuring a file's room,
// reserving it, giving it back), through a table: the tool uses the
// system's own (kSystemFileCalls); a test hands in one of its own that
// fails the call it chooses, the way storage engines inject faults, and so
// drives every failure path as any user, without a file system to fill.
#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

struct fiemap;

struct FileCalls {
    int (*fstat)(int fd, struct stat* status);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    // FS_IOC_FIEMAP: the file's extents.
    int (*extentMap)(int fd, struct fiemap* map);
    int (*fstatfs)(int fd, struct statfs* system);
    int (*fstatvfs)(int fd, struct statvfs* space);
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*madvise)(void* address, std::size_t length, int advice);
    // Whether the write lease the open took is still whole (write_lease.h).
    bool (*writeLeaseHeld)(int fd);
};

// The system's own calls.
extern const FileCalls kSystemFileCalls;
