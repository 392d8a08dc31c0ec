#include "platform/view_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/handles.h"

// Linux 5.14 and later fault a whole range in, writable, with one call.
// Older kernels refuse the advice with EINVAL; elsewhere it is not defined.
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Pages that are about to be written from end to end cost a page fault, and
// then a write-protect fault, each when the stores find them one by one;
// faulting them all in writable at once made a pass over a page-cached
// 256 MiB file about three times faster (0.31 s against 0.95 s,
// bench/kestrova_limit_pass with and without --fault-by-store). The
// readahead hints (sequential, will-need) gained nothing measurable on top,
// warm or cold, so none are given.
//
// It also finds, before anything is written, the pages that a store could
// not reach. Returns 0, or the code that refuses them. Where the kernel does
// not know the advice, the stores fault the pages in as before.
int FaultInWritable(void* address, std::size_t length, int fd) {
#ifdef MADV_POPULATE_WRITE
    if (madvise(address, length, MADV_POPULATE_WRITE) == 0 || errno == EINVAL) {
        return 0;
    }
    if (errno != EFAULT) {
        return errno;
    }
    // EFAULT only says that some page cannot be written; say why.
    struct statvfs space;
    if (fd >= 0 && fstatvfs(fd, &space) == 0 && space.f_bavail == 0) {
        return ENOSPC;
    }
    return EIO;
#else
    (void)address;
    (void)length;
    (void)fd;
    return 0;
#endif
}

// The ranges of a file that had no blocks before its pages were made
// writable: making them writable allocates blocks, which must be given back
// when the file is refused after all. Kept from one file to the next.
struct Hole {
    off_t start;
    off_t end;
};
Hole* holes = nullptr;
std::size_t holeCount = 0;
std::size_t holeCapacity = 0;

bool AddHole(off_t start, off_t end) {
    if (holeCount == holeCapacity) {
        const std::size_t grown = holeCapacity == 0 ? 16 : holeCapacity * 2;
        auto* larger = static_cast<Hole*>(std::realloc(holes, grown * sizeof(Hole)));
        if (larger == nullptr) {
            return false;
        }
        holes = larger;
        holeCapacity = grown;
    }
    holes[holeCount++] = {start, end};
    return true;
}

// Finds the holes of [first, end) and returns the bytes they hold, or -1
// when they cannot all be listed (then nothing can be promised about them).
// A file with as many blocks as its size needs has none, and costs nothing
// more to know it.
off_t FindHoles(int fd, const struct stat& status, off_t first, off_t end) {
    holeCount = 0;
    if (static_cast<std::uint64_t>(status.st_blocks) * 512u >=
        static_cast<std::uint64_t>(status.st_size)) {
        return 0;
    }
    off_t holeBytes = 0;
    off_t at = first;
    while (at < end) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                return errno == EINVAL ? 0 : -1;  // EINVAL: the file system knows no holes
            }
            data = end;  // no data from here to the end of the file
        }
        if (data > end) {
            data = end;
        }
        if (data > at) {
            if (!AddHole(at, data)) {
                return -1;
            }
            holeBytes += data - at;
        }
        if (data >= end) {
            break;
        }
        const off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            return -1;
        }
        at = hole;
    }
    return holeBytes;
}

// File systems that write every changed block somewhere new: each page
// stored to needs a free block, holes or not.
bool WritesElsewhere(int fd, dev_t device) {
    static bool known = false;
    static dev_t knownDevice = 0;
    static bool knownAnswer = false;
    if (known && knownDevice == device) {
        return knownAnswer;
    }
    struct statfs system;
    if (fstatfs(fd, &system) != 0) {
        return false;
    }
    constexpr unsigned long kBtrfs = 0x9123683EUL;
    constexpr unsigned long kZfs = 0x2FC12FC1UL;
    constexpr unsigned long kBcachefs = 0xCA451A4EUL;
    const auto type = static_cast<unsigned long>(system.f_type);
    known = true;
    knownDevice = device;
    knownAnswer = type == kBtrfs || type == kZfs || type == kBcachefs;
    return knownAnswer;
}

// Gives back what making the pages writable took from a file that is then
// refused: the blocks of its former holes, and its modification time. Its
// bytes were never changed; its change time cannot be set back.
void GiveBack(int fd, const timespec& modified) {
    for (std::size_t i = 0; i < holeCount; ++i) {
        (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, holes[i].start,
                        holes[i].end - holes[i].start);
    }
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    (void)futimens(fd, times);
}

}  // namespace

// A read of the file costs a copy from the page cache; a read through the
// view costs a page fault that maps its neighbours read-only too, and each
// of them a second fault when the stores come. Over a directory of 10,000
// small sheets that was 9 microseconds a file, more than the rest of the
// checks together.
void CopyFromView(void* destination, const void* source, std::size_t count) {
    const LayerObject* view = ViewContaining(source);
    if (view == nullptr || view->fd < 0) {
        std::memcpy(destination, source, count);
        return;
    }
    const auto offset = static_cast<off_t>(static_cast<const unsigned char*>(source) -
                                           static_cast<const unsigned char*>(view->address));
    auto* to = static_cast<unsigned char*>(destination);
    std::size_t copied = 0;
    while (copied < count) {
        const ssize_t got = pread(view->fd, to + copied, count - copied,
                                  offset + static_cast<off_t>(copied));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Through the view, then, as a plain copy would.
            std::memcpy(to + copied, static_cast<const unsigned char*>(source) + copied,
                        count - copied);
            return;
        }
        if (got == 0) {
            break;
        }
        copied += static_cast<std::size_t>(got);
    }
    std::memset(to + copied, 0, count - copied);
}

bool MakeReadyForWriting(void* first, std::size_t length) {
    if (length == 0) {
        return true;
    }
    // Whole pages: the first and last may also hold bytes that will not be
    // written (headers, what follows the rows); they are rewritten as they
    // are, in a file that is about to change anyway.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(first) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(first) + length + page - 1) & ~(page - 1);
    const LayerObject* view = ViewContaining(first);
    if (view == nullptr || view->fd < 0) {
        // Memory of our own: nothing to measure or give back.
        if (const int refusal = FaultInWritable(reinterpret_cast<void*>(begin), end - begin, -1)) {
            SetLastError(static_cast<DWORD>(refusal));
            return false;
        }
        return true;
    }
    // Before any page is touched: what the stores will take from the disk
    // must be free, or the file is refused as it is, blocks and times too.
    // The file as it was last measured, after its view was made (the tool
    // measures it then to see that it did not change); else measured now.
    struct stat status;
    const LayerObject* file = FileWithDescriptor(view->fd);
    if (file != nullptr && file->measured) {
        status = file->status;
    } else if (fstat(view->fd, &status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    const auto viewStart = reinterpret_cast<std::uintptr_t>(view->address);
    const auto firstOffset = static_cast<off_t>(begin - viewStart);
    off_t endOffset = static_cast<off_t>(end - viewStart);
    if (endOffset > status.st_size) {
        endOffset = status.st_size;
    }
    const off_t holeBytes = FindHoles(view->fd, status, firstOffset, endOffset);
    off_t needed = holeBytes < 0 ? endOffset - firstOffset : holeBytes;
    if (WritesElsewhere(view->fd, status.st_dev)) {
        needed = endOffset - firstOffset;
    }
    struct statvfs space;
    if (needed > 0 && fstatvfs(view->fd, &space) == 0 &&
        static_cast<std::uint64_t>(needed) >
            static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize) {
        SetLastError(static_cast<DWORD>(ENOSPC));
        return false;
    }
    if (const int refusal =
            FaultInWritable(reinterpret_cast<void*>(begin), end - begin, view->fd)) {
        // The room went to another program meanwhile, or the file was cut.
        GiveBack(view->fd, status.st_mtim);
        SetLastError(static_cast<DWORD>(refusal));
        return false;
    }
    return true;
}

BOOL FlushStores(HANDLE, const void*, DWORD) {
    return TRUE;
}
