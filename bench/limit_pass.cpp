// The reference for the whole-process timings: the least work that mirroring
// a bitmap in place can cost. For each file it maps the file shared and
// writable, faulting the whole view in with one call where the kernel offers
// it (on tmpfs with small pages, for reading first, which maps sixteen pages
// a fault, writable, as the tool does), inverts every pixel byte once,
// releases the file, and prints one line, as the tool does. No checks, no
// locks, no tile geometry.
//
//   kestrova_limit_pass [--fault-by-store] FILE|DIRECTORY...
//
// It changes every file it is given, and checks nothing: give it copies.
//
// A directory stands for the files in it, read in one pass. With
// --fault-by-store the view is not faulted in first, and the stores find the
// pages one by one: the cost that faulting in saves.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tile/bitmap_layout.h"

namespace {

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

bool OnSmallPagesInMemory(int fd, const struct stat& status) {
    struct statfs system;
    return status.st_blksize < (2 << 20) && fstatfs(fd, &system) == 0 &&
           static_cast<unsigned long>(system.f_type) == 0x01021994UL;
}

bool faultInFirst = true;

void PrintLine(const char* path) {
    char line[4200];
    const int length = std::snprintf(line, sizeof line, "Processing '%s'...\r\n", path);
    if (length > 0) {
        (void)!write(1, line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
    }
}

std::uint32_t PixelOffset(const unsigned char* view, std::size_t size) {
    if (size < bitmap::kFileHeaderBytes) {
        return static_cast<std::uint32_t>(size);
    }
    std::uint32_t offset = 0;
    std::memcpy(&offset, view + bitmap::kPixelOffsetOffset, sizeof offset);
    return offset < size ? offset : static_cast<std::uint32_t>(size);
}

void InvertFile(const char* path) {
    PrintLine(path);
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED) {
            if (faultInFirst) {
                if (OnSmallPagesInMemory(fd, status)) {
                    madvise(address, size, MADV_POPULATE_READ);
                }
                madvise(address, size, MADV_POPULATE_WRITE);
            }
            unsigned char* view = static_cast<unsigned char*>(address);
            for (std::size_t i = PixelOffset(view, size); i < size; ++i) {
                view[i] = static_cast<unsigned char>(~view[i]);
            }
            munmap(address, size);
        }
    }
    close(fd);
}

void InvertDirectory(const char* directory) {
    DIR* listing = opendir(directory);
    if (listing == nullptr) {
        return;
    }
    char path[4096];
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::snprintf(path, sizeof path, "%s/%s", directory, entry->d_name);
        InvertFile(path);
    }
    closedir(listing);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--fault-by-store") == 0) {
        faultInFirst = false;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        struct stat status;
        if (stat(argv[i], &status) == 0 && S_ISDIR(status.st_mode)) {
            InvertDirectory(argv[i]);
        } else {
            InvertFile(argv[i]);
        }
    }
    return 0;
}
