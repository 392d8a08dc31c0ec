// A small FUSE file system for the tests: it passes every call through to a
// directory of real files, but fails some of them on command, as a share or
// a failing disk would. The command is in the file's name:
//   write-eio, write-enospc   every write of the file's bytes fails so (the
//                             stores of a mapping are written back when the
//                             file is closed, and the close says it)
//   read-eio                  every read of the file's first page fails
//   close-slow                every close of a descriptor opened for writing
//                             (a flush, which the closer waits for) waits
//                             up to 3 s, after leaving the file .closing in
//                             BACKING, and ends with EINTR as soon as the
//                             kernel says the closer was interrupted by a
//                             signal (as a network file system's may);
//                             needs "threads"
//
//   kestrova_failing_fs BACKING MOUNTPOINT [threads]   (stays in the foreground)
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

std::string backing;

// The descriptors of files named close-slow opened for writing.
std::mutex slowLock;
std::set<int> slow;

std::string Real(const char* path) {
    return backing + path;
}

bool Named(const char* path, const char* command) {
    return std::strstr(path, command) != nullptr;
}

int Errno(int result) {
    return result < 0 ? -errno : result;
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
    return Errno(lstat(Real(path).c_str(), status));
}

int ReadDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
                  fuse_readdir_flags) {
    DIR* directory = opendir(Real(path).c_str());
    if (directory == nullptr) {
        return -errno;
    }
    while (const dirent* entry = readdir(directory)) {
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    closedir(directory);
    return 0;
}

int Open(const char* path, fuse_file_info* info) {
    const int fd = open(Real(path).c_str(), info->flags & ~O_NONBLOCK);
    if (fd < 0) {
        return -errno;
    }
    info->fh = static_cast<uint64_t>(fd);
    if (Named(path, "close-slow") && (info->flags & O_ACCMODE) != O_RDONLY) {
        const std::lock_guard<std::mutex> held(slowLock);
        slow.insert(fd);
    }
    return 0;
}

bool Slow(int fd) {
    const std::lock_guard<std::mutex> held(slowLock);
    return slow.count(fd) != 0;
}

// Waits as a server over a network might, giving way to a signal the
// caller gets: false when it did.
bool WaitUnlessInterrupted() {
    const int marker = open((backing + "/.closing").c_str(), O_WRONLY | O_CREAT, 0644);
    if (marker >= 0) {
        close(marker);
    }
    for (int step = 0; step < 600; ++step) {
        if (fuse_interrupted() != 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    if (Named(path, "read-eio") && offset < 4096) {
        return -EIO;
    }
    return Errno(static_cast<int>(pread(static_cast<int>(info->fh), buffer, size, offset)));
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    if (Named(path, "write-eio")) {
        return -EIO;
    }
    if (Named(path, "write-enospc")) {
        return -ENOSPC;
    }
    return Errno(static_cast<int>(pwrite(static_cast<int>(info->fh), buffer, size, offset)));
}

int Flush(const char*, fuse_file_info* info) {
    return Slow(static_cast<int>(info->fh)) && !WaitUnlessInterrupted() ? -EINTR : 0;
}

int Release(const char*, fuse_file_info* info) {
    {
        const std::lock_guard<std::mutex> held(slowLock);
        slow.erase(static_cast<int>(info->fh));
    }
    close(static_cast<int>(info->fh));
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info*) {
    return Errno(truncate(Real(path).c_str(), size));
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info*) {
    return Errno(utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int StatFs(const char*, struct statvfs* status) {
    return Errno(statvfs(backing.c_str(), status));
}

// With threads, a call that waits is told of an interrupt.
void* TakeInterrupts(fuse_conn_info*, fuse_config* config) {
    config->intr = 1;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const bool threads = argc == 4 && std::strcmp(argv[3], "threads") == 0;
    if (argc != 3 && !threads) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT [threads]\n", argv[0]);
        return 2;
    }
    backing = argv[1];
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readdir = ReadDirectory;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.flush = Flush;
    operations.release = Release;
    operations.truncate = Truncate;
    operations.utimens = SetTimes;
    operations.statfs = StatFs;
    // Foreground, one thread unless asked (an interrupt is taken in by
    // another thread while a read waits); others may look in (the tool runs
    // as nobody in some tests).
    if (threads) {
        operations.init = TakeInterrupts;
    }
    char* fuseArguments[] = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-o"),
                             const_cast<char*>("allow_other"), const_cast<char*>("-s")};
    return fuse_main(threads ? 5 : 6, fuseArguments, &operations, nullptr);
}
