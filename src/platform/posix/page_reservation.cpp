#include "platform/posix/page_reservation.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Linux 5.14 and later fault a whole range in, for reading or writable,
// with one call. Older kernels refuse the advice with EINVAL; elsewhere it
// is not defined.
#if defined(__linux__) && !defined(MADV_POPULATE_READ)
#define MADV_POPULATE_READ 22
#endif
#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

// Pages that are about to be written from end to end cost a page fault, and
// then a write-protect fault, each when the stores find them one by one;
// faulting them all in writable at once made a pass over a page-cached
// 256 MiB file about three times faster (0.31 s against 0.95 s,
// bench/kestrova_limit_pass with and without --fault-by-store). The
// readahead hints (sequential, will-need) gained nothing measurable on top,
// warm or cold, so none are given.
//
// It also finds, before anything is written, the pages that a store could
// not reach. Where the kernel does not know the advice, the stores fault
// the pages in as before.
int FaultInWritable(const FileCalls& calls, void* address, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (calls.madvise(address, length, MADV_POPULATE_WRITE) == 0 || errno == EINVAL) {
        return 0;
    }
    // EFAULT only says that some page cannot be written; the caller finds why.
    return errno;
#else
    (void)calls;
    (void)address;
    (void)length;
    return 0;
#endif
}

namespace {

// On a file system in memory a read fault maps the page's neighbours too,
// writable (such pages need no notice before a store), where a write fault
// maps its page alone: faulting the pages in for reading first leaves the
// writable pass nothing to fault. A 256 MiB sheet on tmpfs was mirrored in
// about three quarters of the time. On a disk's file system every page
// mapped so would take a second fault when written. Best effort: whatever
// it leaves, the writable pass faults in and judges.
void MapNeighboursAlong(const FileCalls& calls, void* address, std::size_t length) {
#ifdef MADV_POPULATE_READ
    (void)calls.madvise(address, length, MADV_POPULATE_READ);
#else
    (void)calls;
    (void)address;
    (void)length;
#endif
}

// Whether the write lease the open took on the file is whole, and the file
// still as it was measured when it was opened: the same size, and the same
// modification and change times (any write moves the change time; on Linux
// 6.13 and later one made after a measure always shows as a later time).
// Then nobody but the tool has written it since, and anyone who asks to
// open or truncate it waits until the tool lets go.
bool WatchForOtherWriters(const FileCalls& calls, int fd, const struct stat& measured) {
    if (!calls.writeLeaseHeld(fd)) {
        return false;
    }
    struct stat now;
    return calls.fstat(fd, &now) == 0 && now.st_size == measured.st_size &&
           now.st_mtim.tv_sec == measured.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == measured.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == measured.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == measured.st_ctim.tv_nsec;
}

// Whether a failed reservation says only that the file system reserves
// nothing this way (then the stores find out, as they always did).
bool ReservesNothing(int code) {
    return code == EOPNOTSUPP || code == ENOSYS || code == EINVAL;
}

// Whether the reservation just made took new blocks: where the file has no
// blocks beyond its data, every hole did; elsewhere the block count tells
// (and is kept for the next one). Only then is a measure worth its cost.
bool TookBlocks(const FileCalls& calls, int fd, blkcnt_t* blocks, bool preallocated) {
    struct stat status;
    if (!preallocated || calls.fstat(fd, &status) != 0) {
        return true;
    }
    const bool took = status.st_blocks != *blocks;
    *blocks = status.st_blocks;
    return took;
}

// Gives every hole of the rows its blocks before any page is made
// writable. The file system answers for itself: no space, a quota
// exceeded, a failing disk, each with its own code, where a page fault could
// only say that a page failed. And what it allocates reads as zeros until
// written, so that what a refused file must give back can be told from what
// another program wrote meanwhile. Ranges that were preallocated already
// take no new block and are not listed as reserved: they are not the tool's
// to give back. Returns 0, or the code that refuses the file.
int ReserveHoles(const FileCalls& calls, int fd, const RangeList& holes, blkcnt_t blocks,
                 bool preallocated, RangeList* reserved) {
    for (std::size_t i = 0; i < holes.count; ++i) {
        const Range hole = holes.ranges[i];
        if (calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, hole.start, hole.end - hole.start) != 0) {
            const int code = errno;
            // A file system that cannot reserve says so at the first hole.
            if (i == 0 && ReservesNothing(code)) {
                return 0;
            }
            // A reservation that fails may have taken part of its range
            // (ext4 keeps what it got): that part is the tool's to give back.
            if (TookBlocks(calls, fd, &blocks, preallocated)) {
                AddRange(reserved, hole.start, hole.end);
            }
            return code;
        }
        if (TookBlocks(calls, fd, &blocks, preallocated) &&
            !AddRange(reserved, hole.start, hole.end)) {
            return ENOMEM;
        }
    }
    return 0;
}

// Returns the blocks of the reserved ranges that still hold nothing but
// zeros, each read just before it is given back: a block another program
// has written into meanwhile keeps its bytes, and its block. A block that
// cannot be read is kept, and so is one whose punch is refused.
void GiveBackReserved(const FileCalls& calls, int fd, blksize_t blockSize,
                      const RangeList& reserved) {
    constexpr std::size_t kChunk = 1u << 16;
    auto* buffer = static_cast<unsigned char*>(std::malloc(kChunk));
    if (buffer == nullptr) {
        return;  // then nothing is given back rather than risk a byte
    }
    const off_t block =
        blockSize > 0 && static_cast<std::size_t>(blockSize) <= kChunk ? blockSize : 4096;
    const int punch = FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE;
    for (std::size_t i = 0; i < reserved.count; ++i) {
        for (off_t at = reserved.ranges[i].start; at < reserved.ranges[i].end;) {
            const off_t chunkEnd =
                std::min<off_t>(reserved.ranges[i].end, at + static_cast<off_t>(kChunk));
            const ssize_t got = calls.pread(fd, buffer, static_cast<std::size_t>(chunkEnd - at), at);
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
                    (void)calls.fallocate(fd, punch, runStart, at + offset - runStart);
                    runStart = -1;
                }
            }
            if (runStart >= 0) {
                (void)calls.fallocate(fd, punch, runStart, at + got - runStart);
            }
            at += got;
        }
    }
    std::free(buffer);
}

// Gives back what making the pages ready took from a file that is then
// refused: the blocks reserved for its holes, as far as they still hold
// only zeros, and its modification time, which the reservation and the
// faults moved. The time is set back only when the write lease the open
// took is still whole: no other process has opened
// the file since it was measured, so the tool alone changed it. Where that
// cannot be told (no lease to be had, or another process opened the file),
// the times stay as they are. The change time cannot be set back at all.
void GiveBack(const FileCalls& calls, int fd, const struct stat& measured,
              const Reservation& reservation) {
    GiveBackReserved(calls, fd, measured.st_blksize, reservation.reserved);
    if (!reservation.leased) {
        return;
    }
    // Another process that asks for the file meanwhile waits until the tool
    // lets go of it, so that a write of its own lands after the time is set.
    if (calls.writeLeaseHeld(fd)) {
        const timespec times[2] = {{0, UTIME_OMIT}, measured.st_mtim};
        (void)calls.futimens(fd, times);
    }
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
int CauseOfFailedPages(const FileCalls& calls, int fd, bool leased, off_t spare, off_t first,
                       off_t end) {
    struct stat now;
    if (calls.fstat(fd, &now) != 0 || now.st_size < end) {
        return EIO;
    }
    if (leased && spare == 0 && calls.writeLeaseHeld(fd)) {
        const off_t block = now.st_blksize > 0 ? now.st_blksize : 4096;
        const off_t past = (now.st_size + block - 1) / block * block;
        if (calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, past, block) != 0) {
            if (errno == ENOSPC || errno == EDQUOT) {
                return errno;
            }
        } else {
            (void)calls.ftruncate(fd, now.st_size);
        }
    }
    if (end > first && FreeBytes(calls, fd) < static_cast<unsigned long long>(end - first)) {
        return ENOSPC;
    }
    return EIO;
}

}  // namespace

int MakePagesReady(const FileCalls& calls, int fd, const struct stat& measured,
                   const RoomNeeded& room, const PagesToMakeReady& pages, Reservation* reservation) {
    // Where there is something to give back should this fail (holes to be
    // reserved, or a file system that writes elsewhere, whose pages fail
    // for want of room), the tool makes sure it can tell whether anything
    // else writes the file meanwhile: see WatchForOtherWriters. Elsewhere a
    // page fails only with the disk, or because another program cut the
    // file short; the times the attempt moved then stay.
    if (room.holes.count > 0 || room.cow) {
        reservation->leased = WatchForOtherWriters(calls, fd, measured);
    }
    if (const int code = ReserveHoles(calls, fd, room.holes, measured.st_blocks, room.spare > 0,
                                      &reservation->reserved)) {
        GiveBack(calls, fd, measured, *reservation);
        return code;
    }
    // Rows written through the file, not a view: the writes take their
    // pages themselves.
    if (pages.begin == nullptr) {
        return 0;
    }
    // A file that lies on huge pages says so by its block size; a write
    // fault maps 2 MiB of it at once, and a read pass first only costs (a
    // 256 MiB sheet took a quarter longer).
    constexpr blksize_t kHugePage = 2 << 20;
    if (room.inMemory && measured.st_blksize < kHugePage) {
        MapNeighboursAlong(calls, pages.begin, pages.length);
    }
    if (int code = FaultInWritable(calls, pages.begin, pages.length)) {
        if (code == EFAULT) {
            code = CauseOfFailedPages(calls, fd, reservation->leased, room.spare, pages.first,
                                      pages.end);
        }
        GiveBack(calls, fd, measured, *reservation);
        return code;
    }
    return 0;
}

void EndReservation(Reservation* reservation) {
    // The lease is the open's: it goes when the file is closed.
    reservation->leased = false;
    FreeRanges(&reservation->reserved);
}
