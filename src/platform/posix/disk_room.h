// Measuring the room a file's stores need, before anything is touched: the
// holes the stores would fill, the blocks the file has beyond its data, and
// whether its file system writes every changed block anew. Nothing here
// changes the file; every system call goes through the table handed in.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/posix/file_calls.h"

// A range of the file's bytes, [start, end).
struct Range {
    off_t start;
    off_t end;
};

// A growing list of ranges, in file order; freed with FreeRanges.
struct RangeList {
    Range* ranges = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

// Appends the range; false when there is no memory for it.
bool AddRange(RangeList* list, off_t start, off_t end);
void FreeRanges(RangeList* list);

// What is kept from one file to the next to spare a system call: the kind
// of file system of the device last asked about.
struct FileSystemMemo {
    bool known = false;
    dev_t device = 0;
    bool writesElsewhere = false;
    bool inMemory = false;
};

// The kind of file system the open file lies on, asked once a device
// (memo): whether it writes every changed block anew, whether its pages
// live in memory. Unknown counts as neither.
FileSystemMemo KindOfFileSystem(const FileCalls& calls, FileSystemMemo* memo, int fd,
                                dev_t device);

// What the stores into the file's bytes [first, end) will take from the
// disk, as far as it can be told before anything is touched, and what the
// file holds that bears on it.
struct RoomNeeded {
    off_t needed = 0;  // bytes of new room
    off_t spare = 0;   // blocks the file has beyond its data, in bytes
    bool cow = false;  // a file system that writes every changed block anew
    // A file system whose pages live in memory (tmpfs, ramfs): a store
    // needs no notice first, so a page mapped on a read is writable too.
    bool inMemory = false;
    RangeList holes;   // the holes in [first, end), where they could be listed
};

// Measures it, for the file as status describes it. The caller frees
// room->holes (FreeRanges), also after a later step failed.
void MeasureRoom(const FileCalls& calls, FileSystemMemo* memo, int fd, const struct stat& status,
                 off_t first, off_t end, RoomNeeded* room);

// Whether the file system has the room measured free (unknown counts as
// free: the reservation then finds out).
bool HasRoomFor(const FileCalls& calls, int fd, const RoomNeeded& room);

// Bytes free for the user, or the largest number where that is unknown.
unsigned long long FreeBytes(const FileCalls& calls, int fd);
