#include "platform/posix/disk_room.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool AddRange(RangeList* list, off_t start, off_t end) {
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

void FreeRanges(RangeList* list) {
    std::free(list->ranges);
    *list = RangeList{};
}

namespace {

// The holes of the file that lie in [first, end), and the bytes the whole
// file holds as data. One SEEK_HOLE tells a file without holes. False when
// they cannot all be listed.
bool FindHoles(const FileCalls& calls, int fd, off_t size, off_t first, off_t end,
               RangeList* holes, off_t* dataBytes) {
    holes->count = 0;
    *dataBytes = 0;
    off_t at = 0;
    while (at < size) {
        off_t hole = calls.lseek(fd, at, SEEK_HOLE);
        if (hole < 0) {
            if (errno == EINVAL || errno == ENXIO) {
                // The file system knows no holes: all of it is data.
                *dataBytes += size - at;
                return true;
            }
            return false;
        }
        hole = std::min(hole, size);
        *dataBytes += hole - at;
        if (hole >= size) {
            return true;
        }
        off_t data = calls.lseek(fd, hole, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                return false;
            }
            data = size;  // a hole up to the end of the file
        }
        data = std::min(data, size);
        const off_t from = std::max(hole, first);
        const off_t to = std::min(data, end);
        if (to > from && !AddRange(holes, from, to)) {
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
off_t PreallocatedInHoles(const FileCalls& calls, int fd, const RangeList& holes) {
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
        if (calls.extentMap(fd, map) != 0) {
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

}  // namespace

// File systems that write every changed block somewhere new: each page
// stored to needs a free block, holes or not.
// And file systems that keep their pages in memory.
FileSystemMemo KindOfFileSystem(const FileCalls& calls, FileSystemMemo* memo, int fd,
                                dev_t device) {
    if (memo->known && memo->device == device) {
        return *memo;
    }
    struct statfs system;
    if (calls.fstatfs(fd, &system) != 0) {
        return {};  // unknown: neither
    }
    constexpr unsigned long kBtrfs = 0x9123683EUL;
    constexpr unsigned long kZfs = 0x2FC12FC1UL;
    constexpr unsigned long kBcachefs = 0xCA451A4EUL;
    constexpr unsigned long kTmpfs = 0x01021994UL;
    constexpr unsigned long kRamfs = 0x858458F6UL;
    const auto type = static_cast<unsigned long>(system.f_type);
    *memo = {true, device, type == kBtrfs || type == kZfs || type == kBcachefs,
             type == kTmpfs || type == kRamfs};
    return *memo;
}

unsigned long long FreeBytes(const FileCalls& calls, int fd) {
    struct statvfs space;
    if (calls.fstatvfs(fd, &space) != 0) {
        return ULLONG_MAX;  // unknown: the reservation finds out
    }
    return static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
}

namespace {

// Whether the file's block count is exactly what its size takes, whole
// blocks of it: a file that has holes has fewer, unless as many blocks lie
// elsewhere (preallocated past its end, a block of its attributes) and hide
// them, and such a file nearly always has more than exactly enough. Spares
// the hole search a small sheet would otherwise cost.
bool BlocksShowNoHoles(const struct stat& status) {
    if (status.st_blksize <= 0 || status.st_size <= 0) {
        return false;
    }
    const off_t unit = status.st_blksize;
    const off_t whole = (status.st_size + unit - 1) / unit * unit;
    return static_cast<off_t>(status.st_blocks) * 512 == whole;
}

}  // namespace

void MeasureRoom(const FileCalls& calls, FileSystemMemo* memo, int fd, const struct stat& status,
                 off_t first, off_t end, RoomNeeded* room) {
    off_t dataBytes = status.st_size;
    room->holes.count = 0;
    const bool listed =
        BlocksShowNoHoles(status) ||
        FindHoles(calls, fd, status.st_size, first, end, &room->holes, &dataBytes);
    if (!listed) {
        room->holes.count = 0;
    }
    off_t holeBytes = 0;
    for (std::size_t i = 0; i < room->holes.count; ++i) {
        holeBytes += room->holes.ranges[i].end - room->holes.ranges[i].start;
    }
    // Blocks the file has beyond its data are preallocated somewhere (in
    // ranges never written, which read as holes, or past its end). Where the
    // file system shows its extents, the holes' own count exactly; elsewhere
    // as many bytes of the holes as there are such blocks may need no new
    // block, and the reservation tells.
    const off_t allocated = static_cast<off_t>(status.st_blocks) * 512;
    room->spare = allocated > dataBytes ? allocated - dataBytes : 0;
    off_t preallocated = room->spare > 0 && listed ? PreallocatedInHoles(calls, fd, room->holes) : 0;
    if (preallocated < 0) {
        preallocated = room->spare;
    }
    room->needed = !listed ? end - first : holeBytes > preallocated ? holeBytes - preallocated : 0;
    // A file system that keeps holes but shows none (FUSE ones such as
    // ntfs-3g answer SEEK_HOLE with the end of the file) still counts
    // fewer blocks than the size: bytes that no block backs and no hole
    // shown accounts for may need room where the rows lie.
    const off_t unbacked = status.st_size > allocated ? status.st_size - allocated : 0;
    const off_t holesShown = listed ? status.st_size - dataBytes : 0;
    if (listed && unbacked > holesShown) {
        room->needed = std::max(room->needed, std::min(unbacked - holesShown, end - first));
    }
    const FileSystemMemo kind = KindOfFileSystem(calls, memo, fd, status.st_dev);
    room->cow = kind.writesElsewhere;
    room->inMemory = kind.inMemory;
    if (room->cow) {
        room->needed = end - first;
    }
}

bool HasRoomFor(const FileCalls& calls, int fd, const RoomNeeded& room) {
    return room.needed <= 0 || static_cast<unsigned long long>(room.needed) <= FreeBytes(calls, fd);
}
