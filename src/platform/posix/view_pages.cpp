#include "platform/view_pages.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/handles.h"
#include "platform/posix/write_lease.h"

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
// not reach. Returns 0, or the code that refuses them (EFAULT: some page
// could not be made writable). Where the kernel does not know the advice,
// the stores fault the pages in as before.
int FaultInWritable(void* address, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (madvise(address, length, MADV_POPULATE_WRITE) == 0 || errno == EINVAL) {
        return 0;
    }
    // EFAULT only says that some page cannot be written; the caller finds why.
    return errno;
#else
    (void)address;
    (void)length;
    return 0;
#endif
}

// A range of the file's bytes, [start, end).
struct Range {
    off_t start;
    off_t end;
};

// A list of ranges kept from one file to the next, so that a file with
// holes costs no allocation after the first.
struct RangeList {
    Range* ranges = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

bool Add(RangeList* list, off_t start, off_t end) {
    if (list->count == list->capacity) {
        const std::size_t grown = list->capacity == 0 ? 16 : list->capacity * 2;
        auto* larger = static_cast<Range*>(std::realloc(list->ranges, grown * sizeof(Range)));
        if (larger == nullptr) {
            return false;
        }
        list->ranges = larger;
        list->capacity = grown;
    }
    list->ranges[list->count++] = {start, end};
    return true;
}

RangeList holes;     // the holes of the rows, as measured
RangeList reserved;  // those of them the reservation gave blocks to

// The holes of the file that lie in [first, end), and the bytes the whole
// file holds as data. One SEEK_HOLE tells a file without holes (and any
// block count can hide them: blocks preallocated past the end make up for
// the missing ones). False when they cannot all be listed.
bool FindHoles(int fd, off_t size, off_t first, off_t end, off_t* dataBytes) {
    holes.count = 0;
    *dataBytes = 0;
    off_t at = 0;
    while (at < size) {
        off_t hole = lseek(fd, at, SEEK_HOLE);
        if (hole < 0) {
            if (errno == EINVAL || errno == ENXIO) {
                // The file system knows no holes: all of it is data.
                *dataBytes += size - at;
                return true;
            }
            return false;
        }
        if (hole > size) {
            hole = size;
        }
        *dataBytes += hole - at;
        if (hole >= size) {
            return true;
        }
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                return false;
            }
            data = size;  // a hole up to the end of the file
        }
        if (data > size) {
            data = size;
        }
        const off_t from = hole > first ? hole : first;
        const off_t to = data < end ? data : end;
        if (to > from && !Add(&holes, from, to)) {
            return false;
        }
        at = data;
    }
    return true;
}

// Bytes of the holes listed that the file system has blocks for already:
// ranges preallocated and never written, which read as holes but need no
// new room. Asked of the file system's extent map (ext4, xfs, btrfs); -1
// where it keeps none to show (tmpfs).
off_t PreallocatedInHoles(int fd) {
    if (holes.count == 0) {
        return 0;
    }
    constexpr unsigned kExtents = 64;
    alignas(struct fiemap) unsigned char space[sizeof(struct fiemap) +
                                                kExtents * sizeof(struct fiemap_extent)];
    auto* map = reinterpret_cast<struct fiemap*>(space);
    const off_t first = holes.ranges[0].start;
    const off_t end = holes.ranges[holes.count - 1].end;
    off_t preallocated = 0;
    std::size_t hole = 0;
    for (off_t at = first; at < end;) {
        std::memset(space, 0, sizeof space);
        map->fm_start = static_cast<std::uint64_t>(at);
        map->fm_length = static_cast<std::uint64_t>(end - at);
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            return -1;
        }
        if (map->fm_mapped_extents == 0) {
            break;
        }
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            const auto from = static_cast<off_t>(extent.fe_logical);
            const auto to = static_cast<off_t>(extent.fe_logical + extent.fe_length);
            // Both lists are in file order: one pass over the holes.
            while (hole < holes.count && holes.ranges[hole].end <= from) {
                ++hole;
            }
            for (std::size_t h = hole; h < holes.count && holes.ranges[h].start < to; ++h) {
                const off_t overlapStart = std::max(from, holes.ranges[h].start);
                const off_t overlapEnd = std::min(to, holes.ranges[h].end);
                if (overlapEnd > overlapStart) {
                    preallocated += overlapEnd - overlapStart;
                }
            }
            at = to;
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                return preallocated;
            }
        }
    }
    return preallocated;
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

std::uint64_t FreeBytes(int fd) {
    struct statvfs space;
    if (fstatvfs(fd, &space) != 0) {
        return UINT64_MAX;  // unknown: the reservation finds out
    }
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

// Whether a failed reservation says only that the file system reserves
// nothing this way (then the stores find out, as they always did).
bool ReservesNothing(int code) {
    return code == EOPNOTSUPP || code == ENOSYS || code == EINVAL;
}

// Gives every hole of the rows its blocks before any page is made
// writable. The file system answers for itself: no space, a quota
// exceeded, a failing disk, each with its own code, where a page fault could
// only say that a page failed. And what it allocates reads as zeros until
// written, so that what a refused file must give back can be told from what
// another program wrote meanwhile. Ranges that were preallocated already
// take no new block and are not listed as reserved: they are not the tool's
// to give back. Returns 0, or the code that refuses the file.
// Whether the reservation just made took new blocks: where the file has no
// blocks beyond its data, every hole did; elsewhere the block count tells
// (and is kept for the next one). Only then is a measure worth its cost.
bool TookBlocks(int fd, blkcnt_t* blocks, bool preallocated) {
    struct stat status;
    if (!preallocated || fstat(fd, &status) != 0) {
        return true;
    }
    const bool took = status.st_blocks != *blocks;
    *blocks = status.st_blocks;
    return took;
}

int ReserveHoles(int fd, blkcnt_t blocks, bool preallocated) {
    reserved.count = 0;
    for (std::size_t i = 0; i < holes.count; ++i) {
        const Range hole = holes.ranges[i];
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, hole.start, hole.end - hole.start) != 0) {
            const int code = errno;
            // A file system that cannot reserve says so at the first hole.
            if (i == 0 && ReservesNothing(code)) {
                return 0;
            }
            // A reservation that fails may have taken part of its range
            // (ext4 keeps what it got): that part is the tool's to give back.
            if (TookBlocks(fd, &blocks, preallocated)) {
                Add(&reserved, hole.start, hole.end);
            }
            return code;
        }
        if (TookBlocks(fd, &blocks, preallocated) && !Add(&reserved, hole.start, hole.end)) {
            return ENOMEM;
        }
    }
    return 0;
}

// Returns the blocks of the reserved ranges that still hold nothing but
// zeros, each read just before it is given back: a block another program
// has written into meanwhile keeps its bytes, and its block.
void GiveBackReserved(int fd, blksize_t blockSize) {
    static unsigned char* buffer = nullptr;
    constexpr std::size_t kChunk = 1u << 16;
    if (buffer == nullptr) {
        buffer = static_cast<unsigned char*>(std::malloc(kChunk));
        if (buffer == nullptr) {
            return;  // then nothing is given back rather than risk a byte
        }
    }
    const off_t block = blockSize > 0 && static_cast<std::size_t>(blockSize) <= kChunk
                            ? blockSize
                            : 4096;
    for (std::size_t i = 0; i < reserved.count; ++i) {
        for (off_t at = reserved.ranges[i].start; at < reserved.ranges[i].end;) {
            const off_t chunkEnd = std::min<off_t>(reserved.ranges[i].end, at + static_cast<off_t>(kChunk));
            const ssize_t got = pread(fd, buffer, static_cast<std::size_t>(chunkEnd - at), at);
            if (got <= 0) {
                break;
            }
            // Zero blocks are punched a run at a time; a block with any byte
            // in it ends a run and is passed over.
            off_t runStart = -1;
            for (off_t offset = 0; offset < got; offset += block) {
                const off_t length = std::min<off_t>(block, got - offset);
                bool zero = true;
                for (off_t b = 0; b < length && zero; ++b) {
                    zero = buffer[offset + b] == 0;
                }
                if (zero && runStart < 0) {
                    runStart = at + offset;
                }
                if (!zero && runStart >= 0) {
                    (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, runStart,
                                    at + offset - runStart);
                    runStart = -1;
                }
            }
            if (runStart >= 0) {
                (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, runStart,
                                at + got - runStart);
            }
            at += got;
        }
    }
}

// Gives back what making the pages ready took from a file that is then
// refused: the blocks reserved for its holes, as far as they still hold
// only zeros, and its modification time, which the reservation and the
// faults moved. The time is set back only when the write lease taken
// before anything was touched (WatchForOtherWriters) is still whole: no
// other process has opened the file since it was measured, so the tool
// alone changed it. Where that cannot be told
// (no lease to be had, or another process opened the file), the times stay
// as they are. The change time cannot be set back at all.
void GiveBack(int fd, const LayerObject* file, const struct stat& measured) {
    GiveBackReserved(fd, measured.st_blksize);
    if (!file->leased) {
        return;
    }
    // Until the time is set, another process that opens the file waits
    // for the lease, so that a write of its own lands after it.
    sigset_t breaks;
    sigset_t before;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGIO);
    sigprocmask(SIG_BLOCK, &breaks, &before);
    if (WriteLeaseHeld(fd)) {
        const timespec times[2] = {{0, UTIME_OMIT}, measured.st_mtim};
        (void)futimens(fd, times);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Why the pages of [first, end) could not all be made writable, where the
// fault itself says only that one could not: the file cut short meanwhile;
// no block to be had, or none within the quota, as one more block asked of
// the file system past the file's end shows; too little room for the stores
// of a file system that writes elsewhere or of a shared (reflinked) range;
// or else the disk.
//
// The block asked for is given back by cutting the file to the size it has:
// only while the lease shows that no other program has it open, which could
// have made it longer meanwhile, and only when the file has no blocks past
// its end of its own (preallocated), which the cut would take too.
int CauseOfFailedPages(int fd, const LayerObject* file, off_t spare, off_t first, off_t end) {
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_size < end) {
        return EIO;
    }
    if (file->leased && spare == 0 && WriteLeaseHeld(fd)) {
        const off_t block = now.st_blksize > 0 ? now.st_blksize : 4096;
        const off_t past = (now.st_size + block - 1) / block * block;
        if (fallocate(fd, FALLOC_FL_KEEP_SIZE, past, block) != 0) {
            if (errno == ENOSPC || errno == EDQUOT) {
                return errno;
            }
        } else {
            (void)ftruncate(fd, now.st_size);
        }
    }
    if (end > first && FreeBytes(fd) < static_cast<std::uint64_t>(end - first)) {
        return ENOSPC;
    }
    return EIO;
}

// Takes a write lease on the file (write_lease.h), and keeps it only if
// the file is still as it was measured when it was opened: the same size,
// and the same modification and change times (any write moves the change
// time; on Linux 6.13 and later one made after a measure always shows as a
// later time). From then on the lease tells: the kernel breaks it as soon
// as another process opens or truncates the file. Marks the file leased
// when that holds.
void WatchForOtherWriters(int fd, LayerObject* file, const struct stat& measured) {
    if (!TakeWriteLease(fd)) {
        return;
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_size != measured.st_size ||
        now.st_mtim.tv_sec != measured.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != measured.st_mtim.tv_nsec ||
        now.st_ctim.tv_sec != measured.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != measured.st_ctim.tv_nsec) {
        DropWriteLease(fd);
        return;
    }
    file->leased = true;
}

// What the stores into the file's bytes [first, end) will take from the
// disk, as far as it can be told before anything is touched, and what the
// file holds that bears on it. Lists the holes of the range (holes).
struct RoomNeeded {
    off_t needed;  // bytes of new room
    off_t spare;   // blocks the file has beyond its data, in bytes
    bool cow;      // a file system that writes every changed block anew
};

RoomNeeded MeasureRoom(int fd, const struct stat& status, off_t firstOffset, off_t endOffset) {
    off_t dataBytes = 0;
    const bool listed = FindHoles(fd, status.st_size, firstOffset, endOffset, &dataBytes);
    if (!listed) {
        holes.count = 0;
    }
    off_t holeBytes = 0;
    for (std::size_t i = 0; i < holes.count; ++i) {
        holeBytes += holes.ranges[i].end - holes.ranges[i].start;
    }
    // Blocks the file has beyond its data are preallocated somewhere (in
    // ranges never written, which read as holes, or past its end). Where the
    // file system shows its extents, the holes' own count exactly; elsewhere
    // as many bytes of the holes as there are such blocks may need no new
    // block, and the reservation tells.
    const off_t allocated = static_cast<off_t>(status.st_blocks) * 512;
    const off_t spare = allocated > dataBytes ? allocated - dataBytes : 0;
    off_t preallocated = spare > 0 && listed ? PreallocatedInHoles(fd) : 0;
    if (preallocated < 0) {
        preallocated = spare;
    }
    off_t needed = !listed ? endOffset - firstOffset
                   : holeBytes > preallocated ? holeBytes - preallocated
                                              : 0;
    // A file system that keeps holes but shows none (FUSE ones such as
    // ntfs-3g answer SEEK_HOLE with the end of the file) still counts
    // fewer blocks than the size: bytes that no block backs and no hole
    // shown accounts for may need room where the rows lie.
    const off_t unbacked = status.st_size > allocated ? status.st_size - allocated : 0;
    const off_t holesShown = listed ? status.st_size - dataBytes : 0;
    if (listed && unbacked > holesShown) {
        needed = std::max(needed, std::min(unbacked - holesShown, endOffset - firstOffset));
    }
    const bool cow = WritesElsewhere(fd, status.st_dev);
    if (cow) {
        needed = endOffset - firstOffset;
    }
    return {needed, spare, cow};
}

bool HasRoomFor(int fd, const RoomNeeded& room) {
    return room.needed <= 0 || static_cast<std::uint64_t>(room.needed) <= FreeBytes(fd);
}

// The whole pages that bytes of a view lie on, [begin, end), and the file's
// bytes [firstOffset, endOffset) they hold: the first and last page may
// also hold bytes that will not be written (headers, what follows the
// rows), and the last may reach past the end of the file the view holds.
struct PageSpan {
    std::uintptr_t begin;
    std::uintptr_t end;
    off_t firstOffset;
    off_t endOffset;
};

PageSpan SpanOf(const FileView& view, std::size_t offset, std::size_t length) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto viewStart = reinterpret_cast<std::uintptr_t>(view.bytes);
    const auto begin = (viewStart + offset) & ~(page - 1);
    const auto end = (viewStart + offset + length + page - 1) & ~(page - 1);
    return {begin, end, static_cast<off_t>(begin - viewStart),
            static_cast<off_t>(std::min<std::uint64_t>(end - viewStart, view.size))};
}

// The file as it was measured when it was opened; else measured now. False
// with the code pending when it cannot be.
bool MeasureOf(const LayerObject& file, struct stat* status) {
    if (file.measured) {
        *status = file.status;
        return true;
    }
    if (fstat(file.fd, status) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Makes the file's pages of the span writable.
// Before any page is touched, what the stores will take from the disk must
// be free, or the file is refused as it is, blocks and times too; then the
// holes are reserved, and the pages faulted in. Returns 0, or the code that
// refuses the file, after giving back what was taken.
int MakeFilePagesReady(int fd, LayerObject* file, const struct stat& status, const PageSpan& span) {
    const RoomNeeded room = MeasureRoom(fd, status, span.firstOffset, span.endOffset);
    if (!HasRoomFor(fd, room)) {
        return ENOSPC;
    }
    const off_t spare = room.spare;
    const bool cow = room.cow;
    // Where there is something to give back should this fail (holes to be
    // reserved, or a file system that writes elsewhere, whose pages fail
    // for want of room), the tool makes sure it can tell whether anything
    // else writes the file meanwhile: see WatchForOtherWriters. Elsewhere a
    // page fails only with the disk, or because another program cut the
    // file short; the times the attempt moved then stay.
    if (holes.count > 0 || cow) {
        WatchForOtherWriters(fd, file, status);
    }
    if (const int code = ReserveHoles(fd, status.st_blocks, spare > 0)) {
        GiveBack(fd, file, status);
        return code;
    }
    if (int code = FaultInWritable(reinterpret_cast<void*>(span.begin), span.end - span.begin)) {
        if (code == EFAULT) {
            code = CauseOfFailedPages(fd, file, spare, span.firstOffset, span.endOffset);
        }
        GiveBack(fd, file, status);
        return code;
    }
    return 0;
}

}  // namespace

// A read of the file costs a copy from the page cache; a read through the
// view costs a page fault that maps its neighbours read-only too, and each
// of them a second fault when the stores come. Over a directory of 10,000
// small sheets that was 9 microseconds a file, more than the rest of the
// checks together.
bool CopyFromView(const FileView& view, std::size_t offset, void* destination, std::size_t count) {
    const LayerObject* file = ObjectOf(view.file);
    if (file == nullptr || file->kind != ObjectKind::File) {
        // Memory of our own.
        std::memcpy(destination, view.bytes + offset, count);
        return true;
    }
    auto* to = static_cast<unsigned char*>(destination);
    std::size_t copied = 0;
    while (copied < count) {
        const ssize_t got = pread(file->fd, to + copied, count - copied,
                                  static_cast<off_t>(offset + copied));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Read through the view, the same bytes would fault: the file
            // is refused here, with the reason, before anything is written.
            SetLastErrorFromErrno();
            return false;
        }
        if (got == 0) {
            break;
        }
        copied += static_cast<std::size_t>(got);
    }
    std::memset(to + copied, 0, count - copied);
    return true;
}

bool MakeReadyForWriting(const FileView& view, std::size_t offset, std::size_t length) {
    if (length == 0) {
        return true;
    }
    // Whole pages: bytes on them that will not be written are rewritten as
    // they are, in a file that is about to change anyway.
    const PageSpan span = SpanOf(view, offset, length);
    LayerObject* file = ObjectOf(view.file);
    if (file == nullptr || file->kind != ObjectKind::File) {
        // Memory of our own: nothing to measure or give back.
        if (const int refusal =
                FaultInWritable(reinterpret_cast<void*>(span.begin), span.end - span.begin)) {
            SetLastError(static_cast<DWORD>(refusal));
            return false;
        }
        return true;
    }
    const int fd = file->fd;
    struct stat status;
    if (!MeasureOf(*file, &status)) {
        return false;
    }
    const int refusal = MakeFilePagesReady(fd, file, status, span);
    // Nobody need wait for the tool's lease any longer.
    if (file->leased) {
        DropWriteLease(fd);
        file->leased = false;
    }
    if (refusal != 0) {
        SetLastError(static_cast<DWORD>(refusal));
        return false;
    }
    return true;
}

BOOL StoresWouldFit(const FileView& view, std::size_t offset, std::size_t length) {
    const LayerObject* file = ObjectOf(view.file);
    if (length == 0 || file == nullptr || file->kind != ObjectKind::File) {
        return TRUE;
    }
    // The same pages MakeReadyForWriting would make ready, measured alike.
    const PageSpan span = SpanOf(view, offset, length);
    struct stat status;
    if (!MeasureOf(*file, &status)) {
        return FALSE;
    }
    if (!HasRoomFor(file->fd, MeasureRoom(file->fd, status, span.firstOffset, span.endOffset))) {
        SetLastError(static_cast<DWORD>(ENOSPC));
        return FALSE;
    }
    return TRUE;
}

BOOL FlushStores(const FileView&) {
    return TRUE;
}
